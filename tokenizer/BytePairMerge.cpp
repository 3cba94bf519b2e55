#include "tokenizer/BytePairMerge.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <queue>

namespace morlane {

namespace {

constexpr Rank kNoRank = std::numeric_limits<Rank>::max();
// Below this length a scan over a small array beats the heap's bookkeeping.
constexpr std::size_t kHeapThreshold = 128;

Rank rankOf(std::string_view piece, std::size_t begin, std::size_t end, const RankTable& ranks) {
    return ranks.find(piece.substr(begin, end - begin)).value_or(kNoRank);
}

void mergeByScan(std::string_view piece, const RankTable& ranks, std::vector<Rank>& out) {
    // starts[i] is where part i begins; starts.back() is the end of the piece.
    // pairs[i] is the rank of part i joined with part i + 1.
    std::vector<std::uint32_t> starts(piece.size() + 1);
    for (std::size_t i = 0; i < starts.size(); ++i) starts[i] = static_cast<std::uint32_t>(i);
    std::vector<Rank> pairs(piece.size() - 1);
    for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = rankOf(piece, i, i + 2, ranks);

    while (!pairs.empty()) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < pairs.size(); ++i) {
            if (pairs[i] < pairs[best]) best = i;
        }
        if (pairs[best] == kNoRank) break;
        starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(best) + 1);
        pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(best));
        if (best > 0) pairs[best - 1] = rankOf(piece, starts[best - 1], starts[best + 1], ranks);
        if (best < pairs.size()) pairs[best] = rankOf(piece, starts[best], starts[best + 2], ranks);
    }
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        out.push_back(rankOf(piece, starts[i], starts[i + 1], ranks));
    }
}

void mergeByHeap(std::string_view piece, const RankTable& ranks, std::vector<Rank>& out) {
    // Nodes are the parts, numbered by the byte they start at; a merge keeps
    // the left node, so node order stays byte order and the smaller node
    // number on a tie is the leftmost pair.
    const auto n = static_cast<std::uint32_t>(piece.size());
    std::vector<std::uint32_t> next(n), prev(n);
    std::vector<Rank> pairRank(n, kNoRank);
    std::vector<std::uint8_t> alive(n, 1);
    for (std::uint32_t i = 0; i < n; ++i) {
        next[i] = i + 1;  // n marks the end
        prev[i] = i - 1;  // wraps for node 0, never read there
    }
    auto endOf = [&](std::uint32_t node) { return next[node]; };
    auto pairEnd = [&](std::uint32_t node) {
        std::uint32_t right = next[node];
        return right < n ? endOf(right) : n;
    };

    // (rank, node) packed in one integer: the smallest value is the lowest
    // rank, and on a tie the leftmost node.
    auto entry = [](Rank rank, std::uint32_t node) { return std::uint64_t{rank} << 32 | node; };
    std::vector<std::uint64_t> initial;
    initial.reserve(n);
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        pairRank[i] = rankOf(piece, i, i + 2, ranks);
        if (pairRank[i] != kNoRank) initial.push_back(entry(pairRank[i], i));
    }
    std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> heap(
        std::greater<>{}, std::move(initial));
    auto refresh = [&](std::uint32_t node) {
        pairRank[node] = next[node] < n ? rankOf(piece, node, pairEnd(node), ranks) : kNoRank;
        if (pairRank[node] != kNoRank) heap.push(entry(pairRank[node], node));
    };

    while (!heap.empty()) {
        auto rank = static_cast<Rank>(heap.top() >> 32);
        auto node = static_cast<std::uint32_t>(heap.top());
        heap.pop();
        // Entries are never removed, only outdated: skip those that no longer
        // describe the node's current pair.
        if (!alive[node] || pairRank[node] != rank) continue;
        std::uint32_t right = next[node];
        alive[right] = 0;
        next[node] = next[right];
        if (next[node] < n) prev[next[node]] = node;
        refresh(node);
        if (node > 0) refresh(prev[node]);
    }
    for (std::uint32_t node = 0; node < n; node = next[node]) {
        out.push_back(rankOf(piece, node, next[node], ranks));
    }
}

}  // namespace

void bytePairEncode(std::string_view piece, const RankTable& ranks, std::vector<Rank>& out) {
    if (piece.empty()) return;
    if (piece.size() == 1) {
        out.push_back(rankOf(piece, 0, 1, ranks));
    } else if (piece.size() < kHeapThreshold) {
        mergeByScan(piece, ranks, out);
    } else {
        mergeByHeap(piece, ranks, out);
    }
}

}  // namespace morlane
