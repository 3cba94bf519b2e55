/*
 * Holds a complete chat reply and maps it to JSON through tables that pair each key with a member.
 * The tables nest: reading the result reads its choices, and each choice reads its Chat message.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ai-records/Chat.h"
#include "ai-records/TokenUsage.h"

namespace morlane {

// The whole reply of a non-streamed chat completion.
struct ChatResult {
    struct Choice {
        std::int64_t index = 0;
        Chat message;
        // Optional, unlike index and message, so a choice can be held without a reason.
        std::optional<std::string> finishReason;
        bool operator==(const Choice&) const = default;
    };

    using Usage = TokenUsage;

    std::string id;
    std::string object;
    double created = 0;  // the service's creation time, unconverted
    std::string model;
    std::vector<Choice> choices;
    std::optional<Usage> usage;

    bool operator==(const ChatResult&) const = default;
};

template <>
struct Coding<ChatResult::Choice> {
    using C = ChatResult::Choice;
    // Keys are spelled out because they can differ from the member names, as finish_reason does
    // from finishReason.
    static constexpr auto fields =
        std::make_tuple(field("index", &C::index), field("message", &C::message),
                        field("finish_reason", &C::finishReason));
};

template <>
struct Coding<ChatResult> {
    using R = ChatResult;
    static constexpr auto fields = std::make_tuple(
        field("id", &R::id), field("object", &R::object), field("created", &R::created),
        field("model", &R::model), field("choices", &R::choices), field("usage", &R::usage));
};

}  // namespace morlane
