#include "tokenizer/RankTable.h"

namespace morlane {

void RankTable::reserve(std::size_t count, std::size_t arenaBytes) {
    arena_.reserve(arenaBytes);
    entries_.reserve(count);
    std::size_t slots = 16;
    while (slots < count * 2) slots *= 2;
    if (slots > index_.size()) {
        index_.assign(slots, kEmpty);
        for (std::uint32_t i = 0; i < entries_.size(); ++i) insertIndex(i);
    }
}

bool RankTable::add(std::string_view bytes, Rank rank) {
    if (rank == kEmpty || find(bytes)) return false;
    if (rank < byRank_.size() && byRank_[rank] != kEmpty) return false;
    if ((entries_.size() + 1) * 2 > index_.size()) growIndex();

    auto entry = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back({static_cast<std::uint32_t>(arena_.size()),
                        static_cast<std::uint32_t>(bytes.size()), rank});
    arena_.append(bytes);
    insertIndex(entry);
    if (rank >= byRank_.size()) byRank_.resize(std::size_t{rank} + 1, kEmpty);
    byRank_[rank] = entry;
    return true;
}

std::optional<std::string_view> RankTable::bytes(Rank rank) const {
    if (rank >= byRank_.size() || byRank_[rank] == kEmpty) return std::nullopt;
    return bytesOf(entries_[byRank_[rank]]);
}

void RankTable::growIndex() {
    std::size_t slots = index_.empty() ? 16 : index_.size() * 2;
    index_.assign(slots, kEmpty);
    for (std::uint32_t i = 0; i < entries_.size(); ++i) insertIndex(i);
}

void RankTable::insertIndex(std::uint32_t entry) {
    std::size_t mask = index_.size() - 1;
    std::size_t slot = hash(bytesOf(entries_[entry])) & mask;
    while (index_[slot] != kEmpty) slot = (slot + 1) & mask;
    index_[slot] = entry;
}

}  // namespace morlane
