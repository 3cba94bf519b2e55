#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace morlane {

// The tables of the two database files; cloud sync also maps its record
// types to them by name.
enum class Table {
    cloudToken,
    morlaneIcon,
    chatAssistant,
    chatAssistantFile,
    chatPrompt,
    chatConversation,
    chatMessage,
    chatMessageFile,
};

// Every table in declaration order, the order in which tables are created.
inline constexpr std::array<Table, 8> allTables = {
    Table::cloudToken, Table::morlaneIcon,      Table::chatAssistant, Table::chatAssistantFile,
    Table::chatPrompt, Table::chatConversation, Table::chatMessage,   Table::chatMessageFile,
};

std::string_view tableName(Table table);

// The table of an exact table name; any other text names none.
std::optional<Table> tableNamed(std::string_view name);

}  // namespace morlane
