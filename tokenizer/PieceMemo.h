#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace morlane {

// The pieces of one text already merged, and where their tokens were
// written: text in a language written without spaces splits into long
// pieces (a clause, a sentence), and a text that repeats itself (a template,
// a quoted message, a log) would otherwise merge each copy anew. Holds views
// into the text being encoded, so it lives no longer than one encode call.
// Bounded: past kMaxEntries it remembers nothing more, so text that never
// repeats (random bytes) costs a hash and a filter probe per piece. The bound
// also keeps the slots (256 kB when full) in the processor's cache: in a memo
// of megabytes each probe that got past the filter waited on memory, longer
// than merging a short piece anew takes.
class PieceMemo {
public:
    struct Tokens {
        std::size_t first;  // index of the piece's first token in the output
        std::size_t count;
    };

    static constexpr std::size_t kMaxEntries = 1 << 12;

    std::optional<Tokens> find(std::string_view piece) const;
    void remember(std::string_view piece, std::size_t first, std::size_t count);

    std::size_t size() const { return entries_; }

private:
    struct Slot {
        const char* data = nullptr;  // null: free
        std::size_t length = 0;
        Tokens tokens{};
    };

    static std::uint64_t hash(std::string_view piece);
    // Slots are picked from the hash's low bits, filter bits from its top.
    static std::size_t slotOf(std::uint64_t h, std::size_t mask) { return h >> 7 & mask; }
    bool mayHold(std::uint64_t h) const {
        const std::uint64_t bit = h >> filterShift_;
        return filter_[bit >> 6] >> (bit & 63) & 1;
    }
    void mark(std::uint64_t h) {
        const std::uint64_t bit = h >> filterShift_;
        filter_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
    void grow();

    std::vector<Slot> slots_;  // a power of two, at most half full
    // A bit per hash over the pieces held, a few bits per slot: in text that
    // seldom repeats nearly every lookup misses, and the filter, four bits
    // beside each slot's 32 bytes, answers most misses without reading them.
    std::vector<std::uint64_t> filter_;
    unsigned filterShift_ = 64;
    std::size_t entries_ = 0;
};

}  // namespace morlane
