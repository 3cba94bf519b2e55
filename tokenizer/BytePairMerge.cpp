#include "tokenizer/BytePairMerge.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morlane {

namespace {

constexpr Rank kNoRank = RankTable::kNoRank;
// Below this length the flat scan beats the heap's bookkeeping.
constexpr std::size_t kHeapThreshold = 256;
// The scan keeps the lowest pair rank of each block of this many parts, so
// finding the next merge reads the block minima and one block, and a merge
// recomputes only the blocks it touched.
constexpr std::size_t kBlock = 16;

Rank rankOf(std::string_view piece, std::size_t begin, std::size_t end, const RankTable& ranks) {
    return ranks.rankOf(piece.substr(begin, end - begin));
}

// Both take a size that is a multiple of four and a start aligned to 16
// bytes; firstEqual's value must be present.
#if defined(__SSE2__)
// Four ranks at a time. SSE2 compares signed numbers only, so every rank is
// flipped in its top bit first, which keeps the unsigned order.
Rank lowestOf(const Rank* values, std::size_t size) {
    const __m128i flip = _mm_set1_epi32(std::numeric_limits<std::int32_t>::min());
    __m128i low = _mm_set1_epi32(std::numeric_limits<std::int32_t>::max());  // kNoRank, flipped
    auto keepLower = [&](__m128i v) {
        __m128i less = _mm_cmplt_epi32(v, low);
        low = _mm_or_si128(_mm_and_si128(less, v), _mm_andnot_si128(less, low));
    };
    for (std::size_t i = 0; i < size; i += 4) {
        keepLower(
            _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(values + i)), flip));
    }
    keepLower(_mm_srli_si128(low, 8));
    keepLower(_mm_srli_si128(low, 4));
    return static_cast<Rank>(_mm_cvtsi128_si32(_mm_xor_si128(low, flip)));
}

std::size_t firstEqual(const Rank* values, Rank value) {
    const __m128i wanted = _mm_set1_epi32(static_cast<std::int32_t>(value));
    for (std::size_t i = 0;; i += 4) {
        __m128i equal =
            _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(values + i)), wanted);
        int mask = _mm_movemask_ps(_mm_castsi128_ps(equal));
        if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(unsigned(mask)));
    }
}
#else
Rank lowestOf(const Rank* values, std::size_t size) {
    return *std::min_element(values, values + size);
}

std::size_t firstEqual(const Rank* values, Rank value) {
    std::size_t i = 0;
    while (values[i] != value) ++i;
    return i;
}
#endif

void mergeByScan(std::string_view piece, const RankTable& ranks, std::vector<Rank>& out) {
    // Parts are numbered by the byte they start at and linked in byte order;
    // a merge keeps the left part. pair[i] is the rank of part i joined with
    // the next one, kNoRank where part i was merged away, is the last, or
    // joins into nothing known, so the lowest entry is always the next merge
    // and on a tie the smaller number is the leftmost pair. All on the stack:
    // a short piece costs no allocation and no shifting of arrays.
    const auto n = static_cast<std::uint32_t>(piece.size());
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    const std::size_t paddedBlocks = (blocks + 3) / 4 * 4;
    alignas(16) Rank pair[kHeapThreshold];
    alignas(16) Rank blockLow[kHeapThreshold / kBlock];
    Rank self[kHeapThreshold];
    std::uint32_t next[kHeapThreshold];
    std::uint32_t prev[kHeapThreshold];
    for (std::uint32_t i = 0; i < n; ++i) {
        pair[i] = i + 1 < n ? rankOf(piece, i, i + 2, ranks) : kNoRank;
        next[i] = i + 1;  // n marks the end
        prev[i] = i - 1;  // wraps for part 0, never read there
    }
    // A piece of one or two blocks (a word) is quicker to scan whole, padded
    // to the next four only.
    const bool flat = blocks <= 2;
    const std::size_t padded = flat ? (n + 3) / 4 * 4 : blocks * kBlock;
    for (std::size_t i = n; i < padded; ++i) pair[i] = kNoRank;
    auto refreshBlock = [&](std::size_t part) {
        std::size_t block = part / kBlock;
        blockLow[block] = lowestOf(pair + block * kBlock, kBlock);
    };
    if (!flat) {
        for (std::size_t block = 0; block < blocks; ++block) refreshBlock(block * kBlock);
        for (std::size_t block = blocks; block < paddedBlocks; ++block) blockLow[block] = kNoRank;
    }

    for (;;) {
        Rank rank = lowestOf(flat ? pair : blockLow, flat ? padded : paddedBlocks);
        if (rank == kNoRank) break;
        std::size_t block = flat ? 0 : firstEqual(blockLow, rank);
        auto left =
            static_cast<std::uint32_t>(block * kBlock + firstEqual(pair + block * kBlock, rank));
        std::uint32_t right = next[left];
        self[left] = rank;
        pair[right] = kNoRank;
        std::uint32_t after = next[right];
        next[left] = after;
        if (after < n) {
            prev[after] = left;
            pair[left] = rankOf(piece, left, next[after], ranks);
        } else {
            pair[left] = kNoRank;
        }
        std::uint32_t before = left;
        if (left > 0) {
            before = prev[left];
            pair[before] = rankOf(piece, before, after, ranks);
        }
        if (flat) continue;
        // before <= left < right: at most three blocks, often one.
        refreshBlock(before);
        if (left / kBlock != before / kBlock) refreshBlock(left);
        if (right / kBlock != left / kBlock) refreshBlock(right);
    }
    // Parts never merged are single bytes, each of which has a rank.
    for (std::uint32_t i = 0; i < n; i = next[i]) {
        out.push_back(next[i] == i + 1 ? rankOf(piece, i, i + 1, ranks) : self[i]);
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
