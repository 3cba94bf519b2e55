#pragma once

#include <cstddef>
#include <string_view>

namespace morlane {

// Whether every piece the published encodings' split patterns cut `text`
// into ends or starts at byte `index`, whatever comes before or after: a
// letter or digit (ASCII, CJK, kana or Hangul) followed by a blank, a line
// feed or a CJK punctuation mark. The same holds for the patterns with the
// plain \p{L} and \p{N} and those naming the newer letters and numbers
// beside them, since neither side of such a point is one of those. Never at
// either end of the text.
bool endsPieceAt(std::string_view text, std::size_t index);

}  // namespace morlane
