#pragma once

#include <iterator>
#include <type_traits>
#include <unordered_set>

namespace morlane {

// Whether every element of `sequence` occurs in `list`. Both are taken as
// sets: order and repeats do not matter, and an empty sequence is a subset
// of anything.
template <class Sequence, class List>
bool isSubset(const Sequence& sequence, const List& list) {
    using Element = std::decay_t<decltype(*std::begin(list))>;
    const std::unordered_set<Element> members(std::begin(list), std::end(list));
    for (const auto& element : sequence) {
        if (!members.contains(element)) return false;
    }
    return true;
}

}  // namespace morlane
