#include "tokenizer/PieceMemo.h"

#include <bit>
#include <cstring>

namespace morlane {

std::uint64_t PieceMemo::hash(std::string_view piece) {
    // FNV-1a over eight bytes at a time: pieces are short, and a miss (the
    // common answer in text that does not repeat) must cost little.
    std::uint64_t h = 0xCBF29CE484222325ull ^ piece.size();
    std::size_t i = 0;
    for (; i + 8 <= piece.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, piece.data() + i, 8);
        h = (h ^ word) * 0x100000001B3ull;
        h ^= h >> 32;
    }
    for (; i < piece.size(); ++i) h = (h ^ static_cast<unsigned char>(piece[i])) * 0x100000001B3ull;
    return (h ^ h >> 29) * 0x9E3779B97F4A7C15ull;
}

std::optional<PieceMemo::Tokens> PieceMemo::find(std::string_view piece) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint64_t h = hash(piece);
    if (!mayHold(h)) return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = slotOf(h, mask);; slot = (slot + 1) & mask) {
        const Slot& s = slots_[slot];
        if (!s.data) return std::nullopt;
        if (s.length == piece.size() && std::memcmp(s.data, piece.data(), piece.size()) == 0)
            return s.tokens;
    }
}

void PieceMemo::remember(std::string_view piece, std::size_t first, std::size_t count) {
    if (entries_ >= kMaxEntries || piece.empty()) return;
    if ((entries_ + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t h = hash(piece);
    std::size_t slot = slotOf(h, mask);
    for (; slots_[slot].data; slot = (slot + 1) & mask) {
        const Slot& s = slots_[slot];
        if (s.length == piece.size() && std::memcmp(s.data, piece.data(), piece.size()) == 0)
            return;
    }
    slots_[slot] = {piece.data(), piece.size(), {first, count}};
    mark(h);
    ++entries_;
}

void PieceMemo::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    // Four bits per slot, so eight per piece at most: one miss in eight or
    // so gets past the filter once the memo is full.
    const std::size_t filterBits = slots_.size() * 4;
    filter_.assign(filterBits / 64, 0);
    filterShift_ = 64 - static_cast<unsigned>(std::countr_zero(filterBits));
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (!s.data) continue;
        const std::uint64_t h = hash({s.data, s.length});
        std::size_t slot = slotOf(h, mask);
        while (slots_[slot].data) slot = (slot + 1) & mask;
        slots_[slot] = s;
        mark(h);
    }
}

}  // namespace morlane
