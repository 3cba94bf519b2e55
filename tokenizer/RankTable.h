#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morlane {

using Rank = std::uint32_t;

// The byte sequences of an encoding and their merge ranks, looked up in both
// directions. Lookups by bytes sit in the innermost loop of every count, so
// the table keeps all bytes in one arena and probes a flat open-addressing
// index instead of hashing std::string keys.
class RankTable {
public:
    RankTable() = default;

    // Adds a sequence; false when the bytes or the rank are already taken.
    bool add(std::string_view bytes, Rank rank);

    std::optional<Rank> find(std::string_view bytes) const {
        if (index_.empty()) return std::nullopt;
        std::size_t mask = index_.size() - 1;
        for (std::size_t slot = hash(bytes) & mask;; slot = (slot + 1) & mask) {
            std::uint32_t entry = index_[slot];
            if (entry == kEmpty) return std::nullopt;
            if (bytesOf(entries_[entry]) == bytes) return entries_[entry].rank;
        }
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
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    static std::uint64_t hash(std::string_view bytes) {
        // FNV-1a over the bytes, then a final mix so low bits spread well.
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
        h ^= h >> 32;
        return h * 0x9E3779B97F4A7C15ull >> 16;
    }
    std::string_view bytesOf(const Entry& entry) const {
        return std::string_view(arena_).substr(entry.offset, entry.length);
    }
    void growIndex();
    void insertIndex(std::uint32_t entry);

    std::string arena_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> index_;
    std::vector<std::uint32_t> byRank_;  // entry per rank, kEmpty where none
};

}  // namespace morlane
