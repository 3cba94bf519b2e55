#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ai-records/Chat.h"
#include "ai-records/JsonCodec.h"

namespace morlane {

// The body that creates a thread; a new conversation sends it with no
// messages, and "messages" is written as [] then.
struct ThreadCreate {
    // One message of a thread, and on its own the body that adds a message.
    struct Message {
        Chat::Role role = Chat::Role::user;
        std::string content;
        std::vector<std::string> fileIds;  // uploaded files the message refers to
    };

    std::vector<Message> messages;
};

// A thread as the service returns it.
struct ThreadResult {
    std::string id;
    std::string object;
    std::int64_t createdAt = 0;
};

template <>
struct Coding<ThreadCreate::Message> {
    using M = ThreadCreate::Message;
    static constexpr auto fields = std::make_tuple(
        field("role", &M::role), field("content", &M::content), field("file_ids", &M::fileIds));
};

template <>
struct Coding<ThreadCreate> {
    static constexpr auto fields = std::make_tuple(field("messages", &ThreadCreate::messages));
};

template <>
struct Coding<ThreadResult> {
    using R = ThreadResult;
    static constexpr auto fields = std::make_tuple(field("id", &R::id), field("object", &R::object),
                                                   field("created_at", &R::createdAt));
};

}  // namespace morlane
