/*
 * Models one piece of a streamed chat reply and the key tables that decode it. A chunk carries
 * choices, and each choice carries a delta instead of a whole message, so a reader has to add up
 * the deltas of successive chunks. Nothing here does that joining.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ai-records/Chat.h"

namespace morlane {

// One chunk of a streamed chat reply, decoded from one server-sent event.
struct ChatStreamResult {
    struct Choice {
        // What one chunk adds to a choice.
        struct Delta {
            // All four members are optional because a chunk may bring just one of them:
            // {"content":"Hi"} sets content and leaves role, name and functionCall empty. Empty
            // means "nothing added", which differs from an empty string.
            std::optional<std::string> content;
            std::optional<Chat::Role> role;
            std::optional<std::string> name;
            std::optional<ChatFunctionCall> functionCall;
            bool operator==(const Delta&) const = default;
        };

        // Tells which choice the delta extends; deltas with different indexes belong to different
        // texts.
        std::int64_t index = 0;
        Delta delta;
        std::optional<std::string> finishReason;
        bool operator==(const Choice&) const = default;
    };

    // These three may be absent here, though ChatResult holds them as plain values; model and
    // choices are not optional in either.
    std::optional<std::string> id;
    std::optional<std::string> object;
    std::optional<double> created;
    std::string model;
    std::vector<Choice> choices;

    bool operator==(const ChatStreamResult&) const = default;
};

template <>
struct Coding<ChatStreamResult::Choice::Delta> {
    using D = ChatStreamResult::Choice::Delta;
    // Role comes first on the wire although content is declared first.
    static constexpr auto fields =
        std::make_tuple(field("role", &D::role), field("content", &D::content),
                        field("name", &D::name), field("function_call", &D::functionCall));
};

template <>
struct Coding<ChatStreamResult::Choice> {
    using C = ChatStreamResult::Choice;
    static constexpr auto fields =
        std::make_tuple(field("index", &C::index), field("delta", &C::delta),
                        field("finish_reason", &C::finishReason));
};

template <>
struct Coding<ChatStreamResult> {
    using R = ChatStreamResult;
    static constexpr auto fields = std::make_tuple(
        field("id", &R::id), field("object", &R::object), field("created", &R::created),
        field("model", &R::model), field("choices", &R::choices));
};

}  // namespace morlane
