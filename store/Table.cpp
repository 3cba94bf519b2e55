/*
 * Translates between table values and their exact names; tableNamed searches through tableName, so
 * the names are spelled out once.
 */
#include "store/Table.h"

namespace morlane {

std::string_view tableName(Table table) {
    switch (table) {
        case Table::cloudToken:
            return "cloudToken";
        case Table::morlaneIcon:
            return "morlaneIcon";
        case Table::chatAssistant:
            return "chatAssistant";
        case Table::chatAssistantFile:
            return "chatAssistantFile";
        case Table::chatPrompt:
            return "chatPrompt";
        case Table::chatConversation:
            return "chatConversation";
        case Table::chatMessage:
            return "chatMessage";
        case Table::chatMessageFile:
            return "chatMessageFile";
    }
    return {};
}

std::optional<Table> tableNamed(std::string_view name) {
    // A new table must be in both allTables and tableName to be found here. The comparison is
    // case-sensitive.
    for (Table table : allTables)
        if (tableName(table) == name) return table;
    return std::nullopt;
}

}  // namespace morlane
