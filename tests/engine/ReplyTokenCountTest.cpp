#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/ReplyTokenCount.h"
#include "platform/Base64.h"
#include "tests/tokenizer/TokenizerTestData.h"

namespace morlane {
namespace {

// The cl100k_base encoding, counting and remembering how much text it was
// given to count.
class Cl100kCounter final : public TokenCounter {
public:
    bool isReady() const override { return ready; }
    std::int64_t count(std::string_view text) const override {
        countedBytes += text.size();
        return static_cast<std::int64_t>(full(text));
    }
    // Loaded on first use: loading is the slow part under the sanitizers.
    static std::size_t full(std::string_view text) {
        static const auto encoding = test::testEncoding("cl100k_base");
        return encoding->count(text);
    }
    bool ready = true;
    mutable std::size_t countedBytes = 0;
};

// Texts that stress the split pattern: contractions, numbers, runs of
// blanks and line breaks, punctuation glued to line feeds, other scripts.
std::vector<std::string> awkwardTexts() {
    std::vector<std::string> texts = {
        "Hello world, it's a test. We'll see: 12345 apples   and\n\n\n  pears!\n",
        "def f(x):\n    return x  +  1\n\n\nclass A:\n\tpass   \n",
        "Ünïcödé wörds — and 日本語のテキスト, mixed with English words here.\n",
        "a  b   c    d     e\n \n \nend.\r\nCRLF lines\r\nmore",
        "Trailing blanks then letters:    x    y     z",
        "https://example.com/path?q=1&r=2 emails: a.b@c.de; numbers 3.14159 2,718",
        "w0 w1 w22 w333 w4444 12345 678\n90 1 23\n\n",
        "第1章：河流。水流过的地方，被它塑造成山谷！还有12 "
        "345个？是的、\n\n川は水を海へ運び、谷を作る。",
        "강은 물을 바다로 나른다. 강이 지나간 곳은 골짜기가 된다!\n",
        "letters then marks: cafe\u0301 na\u0308ive 河\u0301流，end",
    };
    // The tokenizer corpus's texts of reply size (its long ones test the
    // tokenizer, not this).
    std::ifstream corpus(std::string(MORLANE_ENGINE_TEST_DATA) + "/tokenizer/corpus-texts.tsv");
    for (std::string line; std::getline(corpus, line);) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        auto bytes = base64Decode(line.substr(tab + 1));
        if (bytes && bytes->size() <= 1500) texts.push_back(toString(*bytes));
    }
    return texts;
}

TEST(ReplyTokenCount, EveryStepEqualsAFullCountWhateverTheChunking) {
    Cl100kCounter counter;
    std::mt19937 random(7);
    for (const auto& text : awkwardTexts()) {
        for (int chunkLimit : {2, 16}) {
            ReplyTokenCount reply(counter);
            std::size_t at = 0;
            while (at < text.size()) {
                at = std::min(text.size(), at + 1 + random() % static_cast<unsigned>(chunkLimit));
                const std::string_view sofar(text.data(), at);
                ASSERT_EQ(reply.update(sofar), Cl100kCounter::full(sofar))
                    << "text: " << text << "\nafter " << at << " bytes";
            }
        }
    }
}

// Prose, numbers, and the scripts written without blanks between words.
TEST(ReplyTokenCount, ALongReplyIsNotRecountedAtEveryChunk) {
    for (const std::string chunk :
         {"lorem ipsum dolor sit amet ", "w1 w2 w3 42 ", "水流过的地方，被它塑造成山谷。",
          "川は水を海へ運び、谷を作る。", "강은 물을 바다로 나른다 "}) {
        Cl100kCounter counter;
        ReplyTokenCount reply(counter);
        std::string text;
        for (int i = 0; i < 2000; ++i) {
            text += chunk;
            reply.update(text);
        }
        EXPECT_EQ(reply.update(text), Cl100kCounter::full(text)) << chunk;
        // Each update counts about its own chunk, not the whole text again.
        EXPECT_LT(counter.countedBytes, 4 * text.size()) << chunk;
    }
}

TEST(ReplyTokenCount, TextThatDoesNotExtendThePreviousIsCountedAfresh) {
    Cl100kCounter counter;
    ReplyTokenCount reply(counter);
    reply.update("several words of a first reply here");
    EXPECT_EQ(reply.update("other"), 1);
    EXPECT_EQ(reply.update(""), 0);
    EXPECT_EQ(reply.update("hello world"), 2);
}

TEST(ReplyTokenCount, NothingIsCountedWithoutAnEncoding) {
    Cl100kCounter counter;
    counter.ready = false;
    ReplyTokenCount reply(counter);
    EXPECT_EQ(reply.update("hello world"), 0);
    EXPECT_EQ(counter.countedBytes, 0u);
}

}  // namespace
}  // namespace morlane
