#pragma once

#include <memory>
#include <string_view>

#include "tokenizer/Tokenizer.h"

namespace morlane::test {

// One tokenizer over the build's rank files for the whole test program:
// loading cl100k_base under the sanitizers is the slow part of these tests.
inline Tokenizer& buildTreeTokenizer() {
    static Tokenizer tokenizer(MORLANE_TOKENIZER_TEST_RANKS);
    return tokenizer;
}

inline std::shared_ptr<const Encoding> testEncoding(std::string_view name) {
    return buildTreeTokenizer().encoding(name);
}

}  // namespace morlane::test
