#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ai-records/ChatFunction.h"
#include "ai-records/ChatImageContent.h"
#include "ai-records/JsonCodec.h"

namespace morlane {

// What a message says: plain text, or parts that may carry images. Written as
// a bare JSON string or a bare JSON array, never wrapped in an object.
struct ChatContent {
    std::variant<std::string, std::vector<ChatImageContent>> value;

    static ChatContent string(std::string text) { return {std::move(text)}; }
    static ChatContent array(std::vector<ChatImageContent> parts) { return {std::move(parts)}; }

    bool isString() const { return std::holds_alternative<std::string>(value); }
    const std::string* text() const { return std::get_if<std::string>(&value); }
    const std::vector<ChatImageContent>* parts() const {
        return std::get_if<std::vector<ChatImageContent>>(&value);
    }

    bool operator==(const ChatContent&) const = default;
};

// One message of a conversation.
struct Chat {
    enum class Role { system, assistant, user, function };

    Role role = Role::user;
    ChatContent content;
    std::optional<std::string> name;
    std::optional<ChatFunctionCall> functionCall;

    bool operator==(const Chat&) const = default;
};

// Requests that can be switched to streaming.
template <class T>
concept Streamable = requires(T query) {
    { query.stream } -> std::convertible_to<bool>;
    query.stream = true;
};

// The body of a chat-completion request.
struct ChatQuery {
    std::string model;
    std::vector<Chat> messages;
    std::optional<std::vector<ChatFunctionDeclaration>> functions;
    std::optional<double> temperature;
    std::optional<double> topP;
    std::optional<std::int64_t> n;
    std::optional<std::vector<std::string>> stop;
    std::optional<std::int64_t> maxTokens;
    std::optional<double> presencePenalty;
    std::optional<double> frequencyPenalty;
    std::optional<std::map<std::string, std::int64_t>> logitBias;
    std::optional<std::string> user;
    bool stream = false;

    bool operator==(const ChatQuery&) const = default;
};

// A copy of a streamable request with streaming switched on; the caller's
// value keeps its own flag.
template <Streamable Q>
Q streamingCopy(Q query) {
    query.stream = true;
    return query;
}

template <>
struct RawValues<Chat::Role> {
    static constexpr std::array values = {
        std::pair{Chat::Role::system, std::string_view("system")},
        std::pair{Chat::Role::assistant, std::string_view("assistant")},
        std::pair{Chat::Role::user, std::string_view("user")},
        std::pair{Chat::Role::function, std::string_view("function")},
    };
};

template <>
struct Coding<ChatContent> {
    static Json encode(const ChatContent& content, CodingPath& path) {
        if (const auto* text = content.text()) return Json(*text);
        return encodeValue(*content.parts(), path);
    }
    static ChatContent decode(const Json& json, CodingPath& path) {
        if (json.is_string()) return ChatContent::string(json.get_ref<const std::string&>());
        return ChatContent::array(decodeValue<std::vector<ChatImageContent>>(json, path));
    }
};

template <>
struct Coding<Chat> {
    static constexpr auto fields =
        std::make_tuple(field("role", &Chat::role), field("content", &Chat::content),
                        field("name", &Chat::name), field("function_call", &Chat::functionCall));
};

template <>
struct Coding<ChatQuery> {
    using Q = ChatQuery;
    // "stream" is written seventh, after "n", whatever its place in the record.
    static constexpr auto fields =
        std::make_tuple(field("model", &Q::model), field("messages", &Q::messages),
                        field("functions", &Q::functions), field("temperature", &Q::temperature),
                        field("top_p", &Q::topP), field("n", &Q::n), field("stream", &Q::stream),
                        field("stop", &Q::stop), field("max_tokens", &Q::maxTokens),
                        field("presence_penalty", &Q::presencePenalty),
                        field("frequency_penalty", &Q::frequencyPenalty),
                        field("logit_bias", &Q::logitBias), field("user", &Q::user));
};

}  // namespace morlane
