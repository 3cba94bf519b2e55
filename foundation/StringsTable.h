#pragma once

#include <map>
#include <string>
#include <string_view>

namespace morlane {

// One translation table: the entries of a ".strings" file, which holds
//
//     /* comment */
//     // comment
//     "key" = "text";
//
// with the escapes \" \\ \n \t \r inside the quotes. Texts are taken as they
// stand; nothing in them is a format directive.
class StringsTable {
public:
    // Reads the entries of a file's text. Parsing stops at the first entry
    // that is not well formed; the entries before it are kept, so one bad
    // line in a translation costs the texts after it, never the program.
    static StringsTable parse(std::string_view text);

    // The text of a key, or null when the table lacks it.
    const std::string* find(std::string_view key) const;
    std::size_t size() const { return entries_.size(); }
    // True when parsing stopped before the end of the text.
    bool wasCutShort() const { return cutShort_; }

private:
    std::map<std::string, std::string, std::less<>> entries_;
    bool cutShort_ = false;
};

}  // namespace morlane
