#include "tokenizer/Encoding.h"

#include <cstdint>
#include <stdexcept>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "tokenizer/BytePairMerge.h"
#include "tokenizer/TokenizerError.h"
#include "tokenizer/Utf8Repair.h"

namespace morlane {

Encoding::Encoding(std::string name, RankTable ranks, const std::string& pattern,
                   std::vector<SpecialToken> specials)
    : Encoding(std::move(name), std::move(ranks), std::make_unique<SplitPattern>(pattern),
               std::move(specials)) {}

Encoding::Encoding(std::string name, RankTable ranks, const std::string& pattern,
                   const std::string& plainPattern, std::vector<SpecialToken> specials)
    : Encoding(std::move(name), std::move(ranks),
               std::make_unique<SplitPattern>(pattern, plainPattern), std::move(specials)) {}

Encoding::Encoding(std::string name, RankTable ranks, std::unique_ptr<SplitPattern> pattern,
                   std::vector<SpecialToken> specials)
    : name_(std::move(name)),
      ranks_(std::move(ranks)),
      pattern_(std::move(pattern)),
      specials_(std::move(specials)) {
    for (int byte = 0; byte < 256; ++byte) {
        char c = static_cast<char>(byte);
        if (!ranks_.find(std::string_view(&c, 1))) {
            throw TokenizerError(TokenizerError::Code::malformedFile,
                                 name_ + ": no rank for byte " + std::to_string(byte));
        }
    }
}

void Encoding::appendOrdinary(std::string_view validText, std::vector<Rank>& out,
                              PieceMemo& memo) const {
    pattern_->forEachPiece(validText, [&](std::string_view piece) {
        // Most pieces of ordinary prose are whole tokens already.
        if (auto whole = ranks_.find(piece)) {
            out.push_back(*whole);
            return;
        }
        // A word met before in this text gives the tokens it gave then,
        // copied from where they were written instead of merged again.
        if (auto earlier = memo.find(piece)) {
            for (std::size_t i = earlier->first; i < earlier->first + earlier->count; ++i)
                out.push_back(out[i]);
            return;
        }
        const std::size_t first = out.size();
        bytePairEncode(piece, ranks_, out);
        memo.remember(piece, first, out.size() - first);
    });
}

namespace {

// The ids of a text of megabytes go into a buffer of tens of megabytes
// fresh from the kernel, and each 4 kB page of it costs a page fault when
// first written: on a virtual machine about 10 µs, a sixth of the time random
// text takes to encode. Where the kernel hands out huge pages on request,
// that is one fault per 2 MB. Only a hint: refused, nothing changes.
void preferHugePages([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// No token is shorter than a byte, so a text never has more tokens than
// bytes: room for that many means the ids are never moved to a larger
// buffer as they are written (text of rare characters has nearly one token
// per byte). Pages of the room left unused are never touched.
std::vector<Rank> roomFor(std::string_view text) {
    std::vector<Rank> out;
    out.reserve(text.size());
    preferHugePages(out.data(), out.capacity() * sizeof(Rank));
    return out;
}

}  // namespace

std::vector<Rank> Encoding::encode(std::string_view text) const {
    if (firstInvalidUtf8(text) == text.size()) {
        std::vector<Rank> out = roomFor(text);
        PieceMemo memo;
        appendOrdinary(text, out, memo);
        return out;
    }
    const std::string repaired = repairUtf8(text);
    std::vector<Rank> out = roomFor(repaired);
    PieceMemo memo;
    appendOrdinary(repaired, out, memo);
    return out;
}

std::vector<Rank> Encoding::encodeWithSpecialTokens(std::string_view text) const {
    std::string repaired;
    if (firstInvalidUtf8(text) != text.size()) {
        repaired = repairUtf8(text);
        text = repaired;
    }
    std::vector<Rank> out = roomFor(text);
    PieceMemo memo;
    // Where each special token next occurs, searched again only once the
    // text before it has been used up, so many specials stay linear.
    std::vector<std::size_t> next;
    for (const SpecialToken& special : specials_) next.push_back(text.find(special.text));
    std::size_t done = 0;
    while (done < text.size()) {
        // The earliest special token wins; at one position, the longest.
        std::size_t at = std::string_view::npos;
        const SpecialToken* found = nullptr;
        for (std::size_t i = 0; i < specials_.size(); ++i) {
            if (next[i] != std::string_view::npos && next[i] < done) {
                next[i] = text.find(specials_[i].text, done);
            }
            const SpecialToken& special = specials_[i];
            if (next[i] < at ||
                (next[i] == at && found && special.text.size() > found->text.size())) {
                at = next[i];
                found = &special;
            }
        }
        appendOrdinary(text.substr(done, at == std::string_view::npos ? at : at - done), out, memo);
        if (!found) break;
        out.push_back(found->rank);
        done = at + found->text.size();
    }
    return out;
}

std::string Encoding::decode(std::span<const Rank> ids) const {
    std::string out;
    for (Rank id : ids) {
        if (auto bytes = ranks_.bytes(id)) {
            out.append(*bytes);
            continue;
        }
        const SpecialToken* special = nullptr;
        for (const SpecialToken& candidate : specials_) {
            if (candidate.rank == id) special = &candidate;
        }
        if (!special)
            throw std::out_of_range("token id " + std::to_string(id) + " not in " + name_);
        out.append(special->text);
    }
    return out;
}

}  // namespace morlane
