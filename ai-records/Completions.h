#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ai-records/Chat.h"
#include "ai-records/JsonCodec.h"
#include "ai-records/TokenUsage.h"

namespace morlane {

// The body of a text completion: the model continues `prompt`. Offers no
// equality.
struct CompletionsQuery {
    std::string model;
    std::string prompt;
    std::optional<double> temperature;
    std::optional<std::int64_t> maxTokens;
    std::optional<double> topP;
    std::optional<double> frequencyPenalty;
    std::optional<double> presencePenalty;
    std::optional<std::vector<std::string>> stop;
    std::optional<std::string> user;
    // Set only on the copy a streaming call sends.
    bool stream = false;
};

static_assert(Streamable<CompletionsQuery>);

// The reply of a text completion, and also each chunk of a streamed one.
struct CompletionsResult {
    struct Choice {
        std::string text;
        std::int64_t index = 0;
        std::optional<std::string> finishReason;
        bool operator==(const Choice&) const = default;
    };

    using Usage = TokenUsage;

    std::string id;
    std::string object;
    double created = 0;  // the service's creation time, unconverted
    std::string model;
    std::vector<Choice> choices;
    std::optional<Usage> usage;  // streamed chunks carry none

    bool operator==(const CompletionsResult&) const = default;
};

template <>
struct Coding<CompletionsQuery> {
    using Q = CompletionsQuery;
    // "stream" goes third, after the prompt, whatever its place in the record;
    // it is always written and a body without it does not decode.
    static constexpr auto fields = std::make_tuple(
        field("model", &Q::model), field("prompt", &Q::prompt), field("stream", &Q::stream),
        field("temperature", &Q::temperature), field("max_tokens", &Q::maxTokens),
        field("top_p", &Q::topP), field("frequency_penalty", &Q::frequencyPenalty),
        field("presence_penalty", &Q::presencePenalty), field("stop", &Q::stop),
        field("user", &Q::user));
};

template <>
struct Coding<CompletionsResult::Choice> {
    using C = CompletionsResult::Choice;
    static constexpr auto fields =
        std::make_tuple(field("text", &C::text), field("index", &C::index),
                        field("finish_reason", &C::finishReason));
};

template <>
struct Coding<CompletionsResult> {
    using R = CompletionsResult;
    static constexpr auto fields = std::make_tuple(
        field("id", &R::id), field("object", &R::object), field("created", &R::created),
        field("model", &R::model), field("choices", &R::choices), field("usage", &R::usage));
};

}  // namespace morlane
