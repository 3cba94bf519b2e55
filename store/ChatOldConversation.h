#pragma once

#include <string>
#include <tuple>

#include "store/ChatPrompt.h"
#include "store/RecordTraits.h"
#include "store/StoredDate.h"

namespace morlane {

// A conversation of the old file, bound to a prompt instead of an assistant.
// Read only by the one-time copy, which uses its four columns.
struct ChatOldConversation {
    std::string id;
    // The rows are read without their prompt; the copy gives each the
    // default prompt.
    ChatPrompt prompt;
    Date created;
    std::string promptId;
    bool isInCloud = false;
};

template <>
struct RecordTraits<ChatOldConversation> {
    static constexpr Table table = Table::chatConversation;
    static constexpr std::string_view primaryKey = "id";
    static constexpr auto columns = std::make_tuple(
        column("id", &ChatOldConversation::id), column("created", &ChatOldConversation::created),
        column("promptId", &ChatOldConversation::promptId),
        column("isInCloud", &ChatOldConversation::isInCloud));
};

}  // namespace morlane
