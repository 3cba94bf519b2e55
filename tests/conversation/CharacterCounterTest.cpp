#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "conversation/MessageCellParts.h"

// A streamed reply's footer counts its characters at every frame, counting
// only what the last count could not settle. Whatever the cuts between the
// pieces it arrived in, the count is the whole text's: a character split
// between two pieces (a letter and its accent, the halves of a flag, an emoji
// family joined by zero-width joiners, a carriage return and its line feed, a
// UTF-8 sequence cut in two) counts once when whole.
namespace morlane {
namespace {

int wholeCount(const std::string& text) {
    return characterCount(QString::fromStdString(text));
}

const std::vector<std::pair<const char*, std::string>>& texts() {
    static const std::vector<std::pair<const char*, std::string>> all = {
        {"prose and code", "Rivers carry water.\n\n```cpp\nint main() { return 0; }\n```\nEnd."},
        {"accents after their letters", "cafe\u0301 and re\u0301sume\u0301, na\u0308ive\n"},
        {"flags", "flags \U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EF end"},
        {"an emoji family", "a family \U0001F469\u200D\U0001F469\u200D\U0001F467 here"},
        {"a keycap", "press #\uFE0F\u20E3 now"},
        {"line ends", "line one\r\nline two\r\n\r\nthree\rfour\n"},
        {"Hangul jamo", "\u1100\u1161\u11A8 and \uAC00\u11A8."},
        {"Chinese without ASCII", "河流把水从山上带到海里，水流过的地方被它塑造成山谷。"},
        {"bytes that are not UTF-8", std::string("bad \xC3 byte, \xF0\x9F cut and \xFF\n.")},
    };
    return all;
}

TEST(CharacterCounterTest, AGrowingTextCountsAsTheWholeTextAtEveryCut) {
    for (const auto& [what, text] : texts()) {
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            CharacterCounter counter;
            const std::string before = text.substr(0, cut);
            EXPECT_EQ(counter.count(before), wholeCount(before)) << what << ", cut at " << cut;
            EXPECT_EQ(counter.count(text), wholeCount(text)) << what << ", cut at " << cut;
        }
    }
}

TEST(CharacterCounterTest, ATextGrowingAByteAtATimeCountsRightAtEachStep) {
    for (const auto& [what, text] : texts()) {
        CharacterCounter counter;
        for (std::size_t end = 0; end <= text.size(); ++end) {
            const std::string shown = text.substr(0, end);
            ASSERT_EQ(counter.count(shown), wholeCount(shown)) << what << ", " << end << " bytes";
        }
    }
}

// A regenerated reply, a stopped one cut back, a recycled cell's new reply.
TEST(CharacterCounterTest, AnyOtherTextIsCountedAfresh) {
    CharacterCounter counter;
    const std::vector<std::string> shown = {
        "The first reply,\nwith lines.\n",
        "The first",
        "",
        "Another reply entirely\n\nof two paragraphs.",
        "Another reply entirely\n\nof two paragraphs, longer.",
        "Ano\u0301ther",
    };
    for (const std::string& text : shown) EXPECT_EQ(counter.count(text), wholeCount(text)) << text;
}

}  // namespace
}  // namespace morlane
