#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "tokenizer/Encoding.h"

namespace morlane {

// What makes up one published encoding: the rank file it reads (with the
// file's SHA-256), its split pattern and its special tokens.
struct EncodingSpec {
    std::string_view name;
    std::string_view rankFile;
    std::string_view rankFileSha256;
    // Right for any text.
    std::string_view pattern;
    // The same with plain \p{L} and \p{N}, faster and right for text away
    // from the letters and numbers newer than the system's Unicode tables may
    // know (see SplitPattern).
    std::string_view plainPattern;
    std::vector<SpecialToken> specials;
};

// r50k_base, p50k_base, p50k_edit and cl100k_base.
const std::vector<EncodingSpec>& publishedEncodings();
const EncodingSpec* findEncodingSpec(std::string_view name);

// The encoding a model identifier uses ("gpt-4" → "cl100k_base"), by exact
// name first and then by the prefix of dated or fine-tuned variants
// ("gpt-4-0613", "ft:gpt-3.5-turbo:…"); absent for a model of none of the
// four encodings.
std::optional<std::string_view> encodingNameForModel(std::string_view model);

}  // namespace morlane
