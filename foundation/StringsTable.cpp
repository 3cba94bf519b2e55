/*
 * Reads a strings file in one forward pass and answers lookups from the map it fills. The parse
 * loop asks the cursor for a quoted key, an equals sign, a quoted text and a semicolon in that
 * order, and each of these steps first skips blanks and comments. The cursor never backs up, so
 * after a failed step its position means nothing and the loop must stop.
 */
#include "foundation/StringsTable.h"

#include <optional>

namespace morlane {

namespace {

// A cursor over the file's text that knows its small grammar.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Moves past blanks, line ends and comments; false at an unclosed comment.
    bool skipSpace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "//") {
                const auto end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.substr(pos_, 2) == "/*") {
                const auto end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) return false;
                pos_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    bool atEnd() const { return pos_ >= text_.size(); }

    bool take(char expected) {
        if (!skipSpace() || atEnd() || text_[pos_] != expected) return false;
        ++pos_;
        return true;
    }

    // Blanks before the opening quote are skipped, but inside the quotes every byte counts, so
    // "//" or a line end there is text. An unknown escape or a missing closing quote gives
    // nullopt, while "" gives an empty string, which is a valid result.
    std::optional<std::string> quoted() {
        if (!take('"')) return std::nullopt;
        std::string out;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) break;
            switch (const char e = text_[pos_++]) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case '"':
                case '\\':
                    out += e;
                    break;
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

StringsTable StringsTable::parse(std::string_view text) {
    // A byte-order mark is what some editors put at the front of UTF-8 files.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    StringsTable table;
    Reader reader(text);
    while (true) {
        if (!reader.skipSpace()) {
            table.cutShort_ = true;
            break;
        }
        if (reader.atEnd()) break;
        auto key = reader.quoted();
        auto value = key && reader.take('=') ? reader.quoted() : std::nullopt;
        // An entry is stored only once its semicolon is read: in "a" = "b" followed by the end of
        // the text, the pair is dropped and the table marked as cut short.
        if (!value || !reader.take(';')) {
            table.cutShort_ = true;
            break;
        }
        // A repeated key keeps its last text.
        table.entries_.insert_or_assign(std::move(*key), std::move(*value));
    }
    return table;
}

const std::string* StringsTable::find(std::string_view key) const {
    const auto it = entries_.find(key);
    // The pointer leads into the map, so it is good only as long as this table is.
    return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace morlane
