#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morlane {

using Rank = std::uint32_t;

// The byte sequences of an encoding and their merge ranks, looked up in both
// directions. Lookups by bytes sit in the innermost loop of every count: a
// piece of CJK text or of rare characters asks for a rank a hundred times
// before it is merged, and most of those asks find nothing. So one and two
// bytes are looked up in direct tables, longer sequences in a flat
// open-addressing index whose slots hold their first eight bytes (one cache
// line answers most probes, found or not), and a sequence longer than the
// longest one held is refused before hashing.
class RankTable {
public:
    // What rankOf answers for bytes the table does not hold; never a rank.
    static constexpr Rank kNoRank = std::numeric_limits<Rank>::max();

    RankTable();

    // Adds a sequence; false when the bytes or the rank are already taken,
    // the bytes are empty or the rank is kNoRank.
    bool add(std::string_view bytes, Rank rank);

    // The rank of `bytes`, kNoRank when the table does not hold them.
    Rank rankOf(std::string_view bytes) const {
        std::size_t length = bytes.size();
        const char* p = bytes.data();
        if (length == 2) return pairs_[byte(p[0]) << 8 | byte(p[1])];
        if (length == 1) return singles_[byte(p[0])];
        if (length > maxLength_ || slots_.empty()) return kNoRank;
        std::uint64_t head = headOf(p, length);
        const std::uint64_t h = hash(head, p, length);
        if (!mayHold(h)) return kNoRank;
        std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = h & mask;; slot = (slot + 1) & mask) {
            const Slot& s = slots_[slot];
            if (s.rank == kNoRank) return kNoRank;
            if (s.head == head && s.length == length &&
                (length <= 8 || std::memcmp(tailOf(s.rank), p + 8, length - 8) == 0)) {
                return s.rank;
            }
        }
    }

    std::optional<Rank> find(std::string_view bytes) const {
        Rank rank = rankOf(bytes);
        if (rank == kNoRank) return std::nullopt;
        return rank;
    }

    // The bytes of a rank, absent for a rank the table does not hold.
    std::optional<std::string_view> bytes(Rank rank) const;

    std::size_t size() const { return entries_.size(); }
    // One past the highest rank held (0 when empty).
    Rank rankLimit() const { return static_cast<Rank>(byRank_.size()); }

    void reserve(std::size_t count, std::size_t arenaBytes);

private:
    struct Entry {
        std::uint32_t offset;
        std::uint32_t length;
        Rank rank;
    };
    // A sequence of three bytes or more: its first eight bytes (zero after
    // its end), its length and rank; kNoRank marks a free slot.
    struct Slot {
        std::uint64_t head = 0;
        std::uint32_t length = 0;
        Rank rank = kNoRank;
    };
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    static unsigned byte(char c) { return static_cast<unsigned char>(c); }

    template <typename T>
    static T load(const char* p) {
        T value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }

    // The first min(length, 8) bytes as one integer, byte i in bits 8i..8i+7,
    // with two overlapping loads instead of a loop.
    static std::uint64_t headOf(const char* p, std::size_t length) {
        if constexpr (std::endian::native != std::endian::little) {
            std::uint64_t head = 0;
            for (std::size_t i = 0; i < length && i < 8; ++i)
                head |= std::uint64_t{byte(p[i])} << 8 * i;
            return head;
        }
        if (length >= 8) return load<std::uint64_t>(p);
        if (length >= 4) {
            return std::uint64_t{load<std::uint32_t>(p)} |
                   std::uint64_t{load<std::uint32_t>(p + length - 4)} << 8 * (length - 4);
        }
        if (length >= 2) {
            return std::uint64_t{load<std::uint16_t>(p)} |
                   std::uint64_t{load<std::uint16_t>(p + length - 2)} << 8 * (length - 2);
        }
        return length == 1 ? byte(p[0]) : 0;
    }

    static std::uint64_t hash(std::uint64_t head, const char* p, std::size_t length) {
        constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
        std::uint64_t h = (head ^ length) * k;
        // Past the head, eight bytes at a time; the last load overlaps the
        // one before it rather than reading past the end.
        for (std::size_t i = 8; i < length; i += 8) {
            std::size_t at = i + 8 <= length ? i : length - 8;
            h = (h ^ load<std::uint64_t>(p + at)) * k;
        }
        return (h ^ h >> 29) * k >> 20;
    }

    // A filter of one bit per hash over the sequences held: most lookups of
    // a long sequence find nothing, and the filter (128 kB, in the
    // processor's near cache) answers most of those without reading the
    // index (megabytes, a trip to memory per probe). Its bits come from the
    // hash's top, the slot from its bottom.
    static constexpr unsigned kFilterBits = 20;
    bool mayHold(std::uint64_t h) const {
        const std::uint64_t bit = h >> (44 - kFilterBits) & ((std::uint64_t{1} << kFilterBits) - 1);
        return filter_[bit >> 6] >> (bit & 63) & 1;
    }

    std::string_view bytesOf(const Entry& entry) const {
        return std::string_view(arena_).substr(entry.offset, entry.length);
    }
    const char* tailOf(Rank rank) const {
        return arena_.data() + entries_[byRank_[rank]].offset + 8;
    }
    void growIndex(std::size_t slots);
    void insertIndex(const Entry& entry);

    std::string arena_;
    std::vector<Entry> entries_;
    std::vector<Slot> slots_;
    std::vector<std::uint64_t> filter_;
    std::vector<std::uint32_t> byRank_;  // entry per rank, kEmpty where none
    std::vector<Rank> singles_;          // rank per byte
    std::vector<Rank> pairs_;            // rank per two bytes, first byte high
    std::size_t maxLength_ = 0;
};

}  // namespace morlane
