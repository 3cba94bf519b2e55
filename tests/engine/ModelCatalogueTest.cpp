#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "ai-client/AISource.h"
#include "engine/BackEndModels.h"
#include "engine/ModelCatalogue.h"
#include "foundation/DateFormatter.h"

namespace morlane {
namespace {

using namespace std::chrono;

// 15 December 2026, 15:04 UTC.
const system_clock::time_point dec15 = sys_days{2026y / December / 15} + 15h + 4min;

const DateFormatter& usEnglishUtc() {
    static const DateFormatter formatter(DateFormatter::Style::shortStyle,
                                         DateFormatter::Style::none, "en_US", "UTC");
    return formatter;
}

TEST(ModelCatalogue, EveryModelTheToolBarOffersIsInTheCatalogue) {
    // Otherwise its menu item would have no title and its window would be
    // the small default.
    for (const std::string_view backEnd :
         {AISource::buildInIdentifier, AISource::openaiIdentifier, AISource::azureIdentifier}) {
        SCOPED_TRACE(backEnd);
        const auto models = backEndModels(backEnd);
        EXPECT_FALSE(models.empty());
        for (const auto model : models) {
            SCOPED_TRACE(model);
            EXPECT_TRUE(ModelCatalogue::entry(model).has_value());
            EXPECT_FALSE(ModelCatalogue::modelDisplayName(model).empty());
        }
    }
}

TEST(ModelCatalogue, EveryRowIsWellFormedAndNoModelIsListedTwice) {
    const auto entries = ModelCatalogue::entries();
    ASSERT_FALSE(entries.empty());
    std::set<std::string_view> models;
    for (const auto& row : entries) {
        SCOPED_TRACE(row.model);
        EXPECT_TRUE(models.insert(row.model).second)
            << "listed twice: the later row is unreachable";
        EXPECT_FALSE(row.model.empty());
        EXPECT_FALSE(row.displayName.empty());
        EXPECT_GE(row.contextTokenLimit, ModelCatalogue::defaultContextTokenLimit);
        // A cutoff is a month, "2023-04", read into the system message as it
        // is written.
        if (!row.knowledgeCutoff.empty()) {
            ASSERT_EQ(row.knowledgeCutoff.size(), 7u);
            EXPECT_EQ(row.knowledgeCutoff[4], '-');
            const auto digits = [](std::string_view part) {
                return std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; });
            };
            EXPECT_TRUE(digits(row.knowledgeCutoff.substr(0, 4)));
            EXPECT_TRUE(digits(row.knowledgeCutoff.substr(5)));
        }
        // The lookups read the row.
        EXPECT_EQ(ModelCatalogue::modelDisplayName(row.model), row.displayName);
        EXPECT_EQ(ModelCatalogue::contextTokenLimit(row.model), row.contextTokenLimit);
        const std::string expectedPrompt =
            row.knowledgeCutoff.empty() ? ""
                                        : "Knowledge cutoff: " + std::string(row.knowledgeCutoff) +
                                              " \nCurrent date: 12/15/26";
        EXPECT_EQ(ModelCatalogue::systemPrompt(row.model, dec15, usEnglishUtc()), expectedPrompt);
    }
}

TEST(ModelCatalogue, AnIdentifierMatchesOnlyByItsExactText) {
    for (const std::string_view model : {"GPT-4", " gpt-4", "gpt-4 ", "gpt-4-0314", ""}) {
        SCOPED_TRACE("model \"" + std::string(model) + "\"");
        EXPECT_FALSE(ModelCatalogue::entry(model).has_value());
        EXPECT_EQ(ModelCatalogue::modelDisplayName(model), "");
        EXPECT_EQ(ModelCatalogue::contextTokenLimit(model), 4000);
        EXPECT_EQ(ModelCatalogue::systemPrompt(model, dec15, usEnglishUtc()), "");
    }
}

TEST(ModelCatalogue, TheDateFollowsTheFormattersLocaleAndTimeZone) {
    const DateFormatter german(DateFormatter::Style::shortStyle, DateFormatter::Style::none,
                               "de_DE", "UTC");
    EXPECT_EQ(ModelCatalogue::systemPrompt("gpt-4o", dec15, german),
              "Knowledge cutoff: 2023-10 \nCurrent date: 15.12.26");
    // Late in the evening of the 15th in UTC is already the 16th in Tokyo.
    const DateFormatter tokyo(DateFormatter::Style::shortStyle, DateFormatter::Style::none, "en_US",
                              "Asia/Tokyo");
    EXPECT_EQ(ModelCatalogue::systemPrompt("gpt-4", dec15 + 8h, tokyo),
              "Knowledge cutoff: 2021-09 \nCurrent date: 12/16/26");
}

TEST(ModelCatalogue, TheSharedFormatterGivesTodaysDate) {
    const auto prompt = ModelCatalogue::systemPrompt("gpt-4");
    const std::string prefix = "Knowledge cutoff: 2021-09 \nCurrent date: ";
    ASSERT_EQ(prompt.rfind(prefix, 0), 0u);
    const auto date = prompt.substr(prefix.size());
    // Read twice: once by the test, once by the call; they agree unless the
    // day changed in between.
    const auto before = DateFormatter::dateOnly().string(system_clock::now());
    EXPECT_TRUE(date == before || date == DateFormatter::dateOnly().string(system_clock::now()));
    EXPECT_FALSE(date.empty());
    EXPECT_EQ(ModelCatalogue::systemPrompt("anthropic/claude-2"), "");
}

}  // namespace
}  // namespace morlane
