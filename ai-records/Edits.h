#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ai-records/JsonCodec.h"
#include "ai-records/TokenUsage.h"

namespace morlane {

// The body of an edit: `input` rewritten after `instruction`. Its keys are the
// field names themselves ("topP", not "top_p"). Offers no equality.
struct EditsQuery {
    std::string model;
    std::optional<std::string> input;
    std::string instruction;
    std::optional<std::int64_t> n;
    std::optional<double> temperature;
    std::optional<double> topP;
};

// The reply of an edit: no id, no model, and a usage that is always there.
struct EditsResult {
    struct Choice {
        std::string text;
        std::int64_t index = 0;
        bool operator==(const Choice&) const = default;
    };

    using Usage = TokenUsage;

    std::string object;
    double created = 0;
    std::vector<Choice> choices;
    Usage usage;

    bool operator==(const EditsResult&) const = default;
};

template <>
struct Coding<EditsQuery> {
    using Q = EditsQuery;
    static constexpr auto fields = std::make_tuple(
        field("model", &Q::model), field("input", &Q::input), field("instruction", &Q::instruction),
        field("n", &Q::n), field("temperature", &Q::temperature), field("topP", &Q::topP));
};

template <>
struct Coding<EditsResult::Choice> {
    using C = EditsResult::Choice;
    static constexpr auto fields =
        std::make_tuple(field("text", &C::text), field("index", &C::index));
};

template <>
struct Coding<EditsResult> {
    using R = EditsResult;
    static constexpr auto fields =
        std::make_tuple(field("object", &R::object), field("created", &R::created),
                        field("choices", &R::choices), field("usage", &R::usage));
};

}  // namespace morlane
