#include "tokenizer/Encoding.h"

#include <stdexcept>

#include "tokenizer/BytePairMerge.h"
#include "tokenizer/TokenizerError.h"
#include "tokenizer/Utf8Repair.h"

namespace morlane {

Encoding::Encoding(std::string name, RankTable ranks, const std::string& pattern,
                   std::vector<SpecialToken> specials)
    : name_(std::move(name)),
      ranks_(std::move(ranks)),
      pattern_(std::make_unique<SplitPattern>(pattern)),
      specials_(std::move(specials)) {
    for (int byte = 0; byte < 256; ++byte) {
        char c = static_cast<char>(byte);
        if (!ranks_.find(std::string_view(&c, 1))) {
            throw TokenizerError(TokenizerError::Code::malformedFile,
                                 name_ + ": no rank for byte " + std::to_string(byte));
        }
    }
}

void Encoding::appendOrdinary(std::string_view validText, std::vector<Rank>& out) const {
    pattern_->forEachPiece(validText, [&](std::string_view piece) {
        // Most pieces of ordinary prose are whole tokens already.
        if (auto whole = ranks_.find(piece)) {
            out.push_back(*whole);
        } else {
            bytePairEncode(piece, ranks_, out);
        }
    });
}

std::vector<Rank> Encoding::encode(std::string_view text) const {
    std::vector<Rank> out;
    out.reserve(text.size() / 4 + 1);
    if (firstInvalidUtf8(text) == text.size()) {
        appendOrdinary(text, out);
    } else {
        appendOrdinary(repairUtf8(text), out);
    }
    return out;
}

std::vector<Rank> Encoding::encodeWithSpecialTokens(std::string_view text) const {
    std::string repaired;
    if (firstInvalidUtf8(text) != text.size()) {
        repaired = repairUtf8(text);
        text = repaired;
    }
    std::vector<Rank> out;
    out.reserve(text.size() / 4 + 1);
    while (!text.empty()) {
        // The earliest special token wins; at one position, the longest.
        std::size_t at = std::string_view::npos;
        const SpecialToken* found = nullptr;
        for (const SpecialToken& special : specials_) {
            std::size_t position = text.find(special.text);
            if (position < at ||
                (position == at && found && special.text.size() > found->text.size())) {
                at = position;
                found = &special;
            }
        }
        appendOrdinary(text.substr(0, at), out);
        if (!found) break;
        out.push_back(found->rank);
        text.remove_prefix(at + found->text.size());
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
