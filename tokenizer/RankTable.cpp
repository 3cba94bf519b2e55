/*
 * Fills the table that rankOf searches. The bytes of all sequences lie end to end in arena_,
 * located by entries_, and byRank_ leads from a rank to its entry. Sequences of three bytes or
 * more also go into the hashed slots and the filter, which growIndex can rebuild from entries_.
 */
#include "tokenizer/RankTable.h"

namespace morlane {

RankTable::RankTable()
    : filter_((std::size_t{1} << kFilterBits) / 64, 0),
      singles_(256, kNoRank),
      pairs_(256 * 256, kNoRank) {}

void RankTable::reserve(std::size_t count, std::size_t arenaBytes) {
    arena_.reserve(arenaBytes);
    entries_.reserve(count);
    // Slots stay under half full, so a miss (the common answer while
    // merging) ends within a probe or two.
    std::size_t slots = 16;
    while (slots < count * 2) slots *= 2;
    // For 100 sequences, 16 doubles up to 256; the index never shrinks here.
    if (slots > slots_.size()) growIndex(slots);
}

bool RankTable::add(std::string_view bytes, Rank rank) {
    // Refusals come before any change, so a failed add leaves the table as it was.
    if (rank == kNoRank || bytes.empty() || find(bytes)) return false;
    if (rank < byRank_.size() && byRank_[rank] != kEmpty) return false;

    auto entry = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back({static_cast<std::uint32_t>(arena_.size()),
                        static_cast<std::uint32_t>(bytes.size()), rank});
    arena_.append(bytes);
    if (rank >= byRank_.size()) byRank_.resize(std::size_t{rank} + 1, kEmpty);
    byRank_[rank] = entry;
    if (bytes.size() == 1) {
        singles_[byte(bytes[0])] = rank;
    } else if (bytes.size() == 2) {
        pairs_[byte(bytes[0]) << 8 | byte(bytes[1])] = rank;
    } else {
        // Short sequences count too, which only leaves more slots free. Growing already inserts
        // the new entry, so inserting it again would store it twice.
        if ((entries_.size() + 1) * 2 > slots_.size()) {
            growIndex(slots_.empty() ? 16 : slots_.size() * 2);
        } else {
            insertIndex(entries_.back());
        }
        if (bytes.size() > maxLength_) maxLength_ = bytes.size();
    }
    return true;
}

// The view points into arena_, so a later add may invalidate it.
std::optional<std::string_view> RankTable::bytes(Rank rank) const {
    if (rank >= byRank_.size() || byRank_[rank] == kEmpty) return std::nullopt;
    return bytesOf(entries_[byRank_[rank]]);
}

// filter_ needs no clearing: the same sequences set the same bits again.
void RankTable::growIndex(std::size_t slots) {
    slots_.assign(slots, Slot{});
    for (const Entry& entry : entries_) {
        if (entry.length > 2) insertIndex(entry);
    }
}

// Needs a free slot, or the probe would never end, and a sequence not yet indexed, since it checks
// for no duplicate.
void RankTable::insertIndex(const Entry& entry) {
    std::string_view bytes = bytesOf(entry);
    std::uint64_t head = headOf(bytes.data(), bytes.size());
    std::size_t mask = slots_.size() - 1;
    const std::uint64_t h = hash(head, bytes.data(), bytes.size());
    const std::uint64_t bit = h >> (44 - kFilterBits) & ((std::uint64_t{1} << kFilterBits) - 1);
    filter_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    std::size_t slot = h & mask;
    while (slots_[slot].rank != kNoRank) slot = (slot + 1) & mask;
    slots_[slot] = {head, entry.length, entry.rank};
}

}  // namespace morlane
