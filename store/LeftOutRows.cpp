/*
 * Tallies rows that could not be copied by kind and reason, and turns the tallies into one line of
 * text, empty when nothing was added.
 */
#include "store/LeftOutRows.h"

#include <algorithm>
#include <vector>

namespace morlane {

namespace {

// A damaged file can hold many different errors; the sentence stays readable.
constexpr std::size_t reasonsNamedPerKind = 3;

struct KindTotal {
    std::string kind;
    std::size_t count = 0;
    std::vector<std::pair<std::size_t, std::string>> reasons;
};

std::string counted(std::size_t count, const std::string& kind) {
    return std::to_string(count) + " " + kind + (count == 1 ? "" : "s");
}

}  // namespace

void LeftOutRows::add(std::string_view kind, std::string reason) {
    ++byKindAndReason_[{std::string(kind), std::move(reason)}];
    ++count_;
}

std::string LeftOutRows::summary() const {
    std::vector<KindTotal> kinds;
    for (const auto& [key, count] : byKindAndReason_) {
        // The map is ordered by kind first, so the reasons of a kind come one after another and
        // comparing with the last total is enough to group them.
        if (kinds.empty() || kinds.back().kind != key.first) kinds.push_back({key.first});
        kinds.back().count += count;
        kinds.back().reasons.emplace_back(count, key.second);
    }
    // Stable, so kinds with equal counts stay in the map's alphabetical order.
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const auto& a, const auto& b) { return a.count > b.count; });
    std::string text;
    for (auto& kind : kinds) {
        std::stable_sort(kind.reasons.begin(), kind.reasons.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        if (!text.empty()) text += ", ";
        text += counted(kind.count, kind.kind) + " (";
        // With four reasons counted 5, 2, 2 and 1, the first three are named and the last is
        // covered by the closing words.
        const auto named = std::min(kind.reasons.size(), reasonsNamedPerKind);
        for (std::size_t i = 0; i < named; ++i) {
            if (i > 0) text += "; ";
            text += kind.reasons[i].second;
        }
        if (named < kind.reasons.size()) text += "; and other errors";
        text += ")";
    }
    return text;
}

}  // namespace morlane
