#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace morlane {

// One step of turning a shown list into a new one. A list view applies the
// stages in order; each carries the whole list as it is once its changes
// are applied, so the view's data and its rows never disagree.
template <typename T>
struct DiffStage {
    enum class Kind { remove, move, insert, update };
    Kind kind;
    // remove: rows of the list before this stage, ascending (remove from the
    // last one back). insert, update: rows of `data`, ascending.
    std::vector<std::size_t> rows;
    // move: (from, to) pairs, each applied to the list the one before left.
    std::vector<std::pair<std::size_t, std::size_t>> moves;
    std::vector<T> data;
};

// The staged changes from `before` to `after`: removals, then moves, then
// insertions, then updates; a stage with nothing to do is left out, so two
// equal lists give none. Elements are matched by `identity` (an ordered
// key); a later element with an identity already seen counts as a different
// element. Matched elements whose `sameContent` is false are updated. Moves
// are as few as they can be: the elements that keep their order form a
// longest run of matched elements in the same relative order.
namespace detail {

// Marks the entries of a longest strictly increasing subsequence of `values`
// (patience sorting, n log n).
inline std::vector<bool> longestIncreasingRun(const std::vector<std::size_t>& values) {
    std::vector<std::size_t> tails;  // index of the smallest tail of each length
    std::vector<std::ptrdiff_t> previous(values.size(), -1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto place = std::ranges::lower_bound(
            tails, values[i], {}, [&](std::size_t index) { return values[index]; });
        if (place != tails.begin()) previous[i] = static_cast<std::ptrdiff_t>(*(place - 1));
        if (place == tails.end())
            tails.push_back(i);
        else
            *place = i;
    }
    std::vector<bool> marked(values.size(), false);
    for (auto i = tails.empty() ? -1 : static_cast<std::ptrdiff_t>(tails.back()); i >= 0;
         i = previous[static_cast<std::size_t>(i)])
        marked[static_cast<std::size_t>(i)] = true;
    return marked;
}

}  // namespace detail

template <typename T, typename Identity, typename SameContent>
std::vector<DiffStage<T>> stagedDiff(const std::vector<T>& before, const std::vector<T>& after,
                                     Identity identity, SameContent sameContent) {
    using Key = std::invoke_result_t<Identity&, const T&>;
    using Stage = DiffStage<T>;

    // Where each element of `after` is, by identity (first occurrence only).
    std::map<Key, std::size_t> afterRow;
    for (std::size_t i = 0; i < after.size(); ++i) afterRow.try_emplace(identity(after[i]), i);

    // Survivors of `before`: matched to a row of `after`, each row once.
    std::vector<bool> matchedAfter(after.size(), false);
    std::vector<std::size_t> removed;
    std::vector<T> survivors;
    std::vector<std::size_t> target;  // the row in `after` of each survivor
    for (std::size_t i = 0; i < before.size(); ++i) {
        const auto found = afterRow.find(identity(before[i]));
        if (found == afterRow.end() || matchedAfter[found->second]) {
            removed.push_back(i);
            continue;
        }
        matchedAfter[found->second] = true;
        survivors.push_back(before[i]);
        target.push_back(found->second);
    }

    std::vector<Stage> stages;
    if (!removed.empty())
        stages.push_back(Stage{Stage::Kind::remove, std::move(removed), {}, survivors});

    // Moves: survivors outside a longest increasing run of targets.
    const std::vector<bool> stays = detail::longestIncreasingRun(target);
    std::vector<std::size_t> order(target.size());  // survivors in `after` order
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::ranges::sort(order, [&](std::size_t a, std::size_t b) { return target[a] < target[b]; });
    std::vector<std::size_t> current(order.size());  // survivor indices as they stand
    for (std::size_t i = 0; i < current.size(); ++i) current[i] = i;
    std::vector<std::pair<std::size_t, std::size_t>> moves;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t s = order[k];
        if (stays[s]) continue;
        // Each moved element goes right behind the one before it in `after`.
        const auto from = static_cast<std::size_t>(std::ranges::find(current, s) - current.begin());
        current.erase(current.begin() + static_cast<std::ptrdiff_t>(from));
        std::size_t to = 0;
        if (k > 0)
            to = static_cast<std::size_t>(std::ranges::find(current, order[k - 1]) -
                                          current.begin()) +
                 1;
        current.insert(current.begin() + static_cast<std::ptrdiff_t>(to), s);
        moves.emplace_back(from, to);
    }
    if (!moves.empty()) {
        std::vector<T> moved;
        moved.reserve(current.size());
        for (std::size_t s : current) moved.push_back(survivors[s]);
        stages.push_back(Stage{Stage::Kind::move, {}, std::move(moves), std::move(moved)});
    }

    // Insertions: rows of `after` no survivor took. The survivors stand in
    // `after` order now, so inserting at ascending rows lands each in place.
    std::vector<std::size_t> inserted;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (!matchedAfter[i]) inserted.push_back(i);
    std::vector<T> placed;
    placed.reserve(after.size());
    for (std::size_t i = 0, k = 0; i < after.size(); ++i)
        placed.push_back(matchedAfter[i] ? survivors[order[k++]] : after[i]);
    if (!inserted.empty()) stages.push_back(Stage{Stage::Kind::insert, inserted, {}, placed});

    std::vector<std::size_t> updated;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (matchedAfter[i] && !sameContent(placed[i], after[i])) updated.push_back(i);
    if (!updated.empty())
        stages.push_back(Stage{Stage::Kind::update, std::move(updated), {}, after});
    // The list the last stage leaves is `after` itself, not survivors that
    // merely match it.
    else if (!stages.empty())
        stages.back().data = after;
    return stages;
}

}  // namespace morlane
