#pragma once

#include <string>
#include <string_view>

namespace morlane {

// The text as a double-quoted JavaScript string literal that reads back as
// exactly that text, so a reply can be handed to the page inside a script
// without any of its characters ending the literal or running as code.
// Quotes, backslashes and control characters are escaped, as are NUL and the
// line and paragraph separators U+2028 and U+2029. Bytes that are not valid
// UTF-8 become U+FFFD. Never throws.
std::string jsStringLiteral(std::string_view utf8);

}  // namespace morlane
