/*
 * Pairs each moderation record with a table of JSON keys and member pointers. The answer nests: a
 * result holds a list of verdicts, and a verdict holds one record of flags and one of scores. Each
 * level has its own `Coding`, so an outer table names just the member that holds the inner record.
 * Flags and scores must keep the same seven member names, because one template builds the key list
 * of both.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ai-records/JsonCodec.h"

namespace morlane {

// The body of a moderation request. `model` takes any text; the service knows
// "text-moderation-stable", "text-moderation-latest" and "text-moderation-001".
// Offers no equality.
struct ModerationsQuery {
    std::string input;
    // Unset and empty are different values here: `std::nullopt` names no model, an empty string is
    // still a text.
    std::optional<std::string> model;
};

struct ModerationsResult {
    // The verdict on one input.
    struct CategoryResult {
        // Whether the input falls into each category.
        struct Categories {
            bool hate = false;
            bool hateThreatening = false;
            bool selfHarm = false;
            bool sexual = false;
            bool sexualMinors = false;
            bool violence = false;
            bool violenceGraphic = false;
            bool operator==(const Categories&) const = default;
        };

        // The service's score for each category.
        struct CategoryScores {
            double hate = 0;
            double hateThreatening = 0;
            double selfHarm = 0;
            double sexual = 0;
            double sexualMinors = 0;
            double violence = 0;
            double violenceGraphic = 0;
            // Scores compare exactly, without tolerance, and a NaN score makes a record unequal
            // even to itself.
            bool operator==(const CategoryScores&) const = default;
        };

        Categories categories;
        CategoryScores categoryScores;
        // Stored as a value of its own; nothing here derives it from `categories` or checks that
        // the two agree.
        bool flagged = false;
        bool operator==(const CategoryResult&) const = default;
    };

    std::string id;
    std::string model;
    std::vector<CategoryResult> results;

    // The order of `results` counts: the same verdicts in another order are unequal.
    bool operator==(const ModerationsResult&) const = default;
};

template <>
struct Coding<ModerationsQuery> {
    static constexpr auto fields = std::make_tuple(field("input", &ModerationsQuery::input),
                                                   field("model", &ModerationsQuery::model));
};

// Both category records share one key list. The slash keys are single flat
// keys ("hate/threatening"), never a path into nested objects.
template <class Record>
constexpr auto moderationCategoryFields() {
    // The pointers take their types from `Record`: `bool` members for the flags, `double` members
    // for the scores. A category listed here but declared in just one of the two records fails to
    // compile for the other.
    return std::make_tuple(
        field("hate", &Record::hate), field("hate/threatening", &Record::hateThreatening),
        field("self-harm", &Record::selfHarm), field("sexual", &Record::sexual),
        field("sexual/minors", &Record::sexualMinors), field("violence", &Record::violence),
        field("violence/graphic", &Record::violenceGraphic));
}

template <>
struct Coding<ModerationsResult::CategoryResult::Categories> {
    static constexpr auto fields =
        moderationCategoryFields<ModerationsResult::CategoryResult::Categories>();
};

template <>
struct Coding<ModerationsResult::CategoryResult::CategoryScores> {
    static constexpr auto fields =
        moderationCategoryFields<ModerationsResult::CategoryResult::CategoryScores>();
};

template <>
struct Coding<ModerationsResult::CategoryResult> {
    using C = ModerationsResult::CategoryResult;
    static constexpr auto fields = std::make_tuple(field("categories", &C::categories),
                                                   field("category_scores", &C::categoryScores),
                                                   field("flagged", &C::flagged));
};

template <>
struct Coding<ModerationsResult> {
    using R = ModerationsResult;
    static constexpr auto fields = std::make_tuple(field("id", &R::id), field("model", &R::model),
                                                   field("results", &R::results));
};

}  // namespace morlane
