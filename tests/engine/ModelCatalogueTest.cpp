/*
 * Checks the model catalogue against a hand-written table: display name, context limit and the
 * system prompt built from a knowledge cutoff and the current date. The first two tests pass a
 * fixed moment and a formatter with a set locale and time zone, so their expected dates do not
 * depend on the machine. The last one uses the default clock and formatter and compares with
 * today's date.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/ModelCatalogue.h"
#include "foundation/DateFormatter.h"

namespace morlane {
namespace {

using namespace std::chrono;

// 15 December 2026, 15:04 UTC.
const system_clock::time_point dec15 = sys_days{2026y / December / 15} + 15h + 4min;

// Built on the first call and then shared by all rows.
const DateFormatter& usEnglishUtc() {
    static const DateFormatter formatter(DateFormatter::Style::shortStyle,
                                         DateFormatter::Style::none, "en_US", "UTC");
    return formatter;
}

struct Row {
    std::string model;
    std::string displayName;
    int contextTokenLimit;
    std::string cutoff;  // "" for none
};

// Lookup is by the whole name, so a capital letter, a leading space or an unlisted version counts
// as unknown. An unknown model gets an empty display name, no prompt and a limit of 4000. Some
// known models have that limit too, so it does not show whether a model is known.
const std::vector<Row> expectedRows = {
    {"gpt-3.5-turbo", "GPT3.5", 4000, "2021-09"},
    {"openai/gpt-3.5-turbo", "GPT3.5", 4000, "2021-09"},
    {"gpt-3.5-turbo-0613", "GPT3.5-0613", 4000, ""},
    {"gpt-3.5-turbo-1106", "GPT3.5-1106", 16000, "2021-09"},
    {"openai/gpt-3.5-turbo-1106", "GPT3.5-1106", 16000, "2021-09"},
    {"gpt-3.5-turbo-16k", "GPT3.5-16k", 16000, "2021-09"},
    {"openai/gpt-3.5-turbo-16k", "GPT3.5-16k", 16000, "2021-09"},
    {"gpt-3.5-turbo-16k-0613", "GPT3.5-16k-0613", 16000, ""},
    {"gpt-4", "GPT4", 8000, "2021-09"},
    {"openai/gpt-4", "GPT4", 8000, "2021-09"},
    {"gpt-4-0613", "GPT4-0613", 8000, ""},
    {"gpt-4o", "GPT-4o", 8000, "2023-10"},
    {"gpt-4-32k", "GPT4-32k", 32000, "2021-09"},
    {"openai/gpt-4-32k", "GPT4-32k", 32000, "2021-09"},
    {"gpt-4-32k-0613", "GPT4-32k-0613", 32000, ""},
    {"gpt-4-1106-preview", "GPT4-1106-Preview", 128000, "2023-04"},
    {"openai/gpt-4-1106-preview", "GPT4-1106-Preview", 128000, "2023-04"},
    {"gpt-4-vision-preview", "GPT4-Vision-Preview", 128000, "2023-04"},
    {"openai/gpt-4-vision-preview", "GPT4-Vision-Preview", 128000, "2023-04"},
    {"anthropic/claude-2", "Claude2", 200000, ""},
    {"anthropic/claude-instant-v1", "Claude instant v1", 100000, ""},
    {"meta-llama/llama-2-70b-chat", "Llama-2-70b", 4000, ""},
    // Not in the catalogue: exact text only.
    {"GPT-4", "", 4000, ""},
    {" gpt-4", "", 4000, ""},
    {"gpt-4-0314", "", 4000, ""},
    {"", "", 4000, ""},
};

TEST(ModelCatalogue, EveryRow) {
    for (const auto& row : expectedRows) {
        SCOPED_TRACE("model \"" + row.model + "\"");
        EXPECT_EQ(ModelCatalogue::modelDisplayName(row.model), row.displayName);
        EXPECT_EQ(ModelCatalogue::contextTokenLimit(row.model), row.contextTokenLimit);
        // Without a cutoff the whole prompt is empty, date included. With "2021-09" it is
        // "Knowledge cutoff: 2021-09 ", a line break and "Current date: 12/15/26"; the space
        // before the break is part of the text.
        const std::string expectedPrompt =
            row.cutoff.empty() ? ""
                               : "Knowledge cutoff: " + row.cutoff + " \nCurrent date: 12/15/26";
        EXPECT_EQ(ModelCatalogue::systemPrompt(row.model, dec15, usEnglishUtc()), expectedPrompt);
    }
    // The table holds these 22 models plus four unknown names. A model added to the catalogue
    // fails here until it gets a row and the number is raised.
    EXPECT_EQ(ModelCatalogue::entries().size(), 22u) << "every known model is in the table above";
}

TEST(ModelCatalogue, TheDateFollowsTheFormattersLocaleAndTimeZone) {
    const DateFormatter german(DateFormatter::Style::shortStyle, DateFormatter::Style::none,
                               "de_DE", "UTC");
    EXPECT_EQ(ModelCatalogue::systemPrompt("gpt-4o", dec15, german),
              "Knowledge cutoff: 2023-10 \nCurrent date: 15.12.26");
    // Late in the evening of the 15th in UTC is already the 16th in Tokyo.
    const DateFormatter tokyo(DateFormatter::Style::shortStyle, DateFormatter::Style::none, "en_US",
                              "Asia/Tokyo");
    // 15:04 plus 8 hours is 23:04 UTC on the 15th; Tokyo is nine hours ahead, so it is 08:04 on
    // the 16th there.
    EXPECT_EQ(ModelCatalogue::systemPrompt("gpt-4", dec15 + 8h, tokyo),
              "Knowledge cutoff: 2021-09 \nCurrent date: 12/16/26");
}

TEST(ModelCatalogue, TheSharedFormatterGivesTodaysDate) {
    const auto prompt = ModelCatalogue::systemPrompt("gpt-4");
    const std::string prefix = "Knowledge cutoff: 2021-09 \nCurrent date: ";
    // Searching backwards from position 0 can match only at the very start. It is an ASSERT
    // because the substr below relies on the prefix being there.
    ASSERT_EQ(prompt.rfind(prefix, 0), 0u);
    const auto date = prompt.substr(prefix.size());
    // Read twice: once by the test, once by the call; they agree unless the
    // day changed in between.
    const auto before = DateFormatter::dateOnly().string(system_clock::now());
    EXPECT_TRUE(date == before || date == DateFormatter::dateOnly().string(system_clock::now()));
    // Two empty strings would pass the comparison above, so a formatter that yields nothing is
    // caught here.
    EXPECT_FALSE(date.empty());
    EXPECT_EQ(ModelCatalogue::systemPrompt("anthropic/claude-2"), "");
}

}  // namespace
}  // namespace morlane
