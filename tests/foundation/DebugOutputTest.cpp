/*
 * Checks the helpers that turn values into text for logs and labels: log markers, timing lines,
 * property listings, indented JSON and localised dates. Timing gets its clock and printer from the
 * test, so elapsed seconds are exact and the lines can be compared. Date formatters get a fixed
 * moment with a named locale and zone, or take both from the environment. The shared formatters
 * keep what they found at their first use, so the test that covers them depends on no other code
 * having used them earlier in the same run.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "foundation/DateFormatter.h"
#include "foundation/DebugOutput.h"
#include "foundation/LogType.h"
#include "foundation/ModleDescription.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

using namespace std::chrono;
using Style = DateFormatter::Style;

TEST(LogType, RawValuesAndBack) {
    struct Case {
        LogType type;
        std::string_view raw;
    };
    const std::vector<Case> cases = {
        {LogType::default_, ""},
        {LogType::error, "❌❌❌"},
        {LogType::success, "🎉🎉🎉"},
        {LogType::warn, "⚠️⚠️⚠️"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.type), c.raw);
        EXPECT_EQ(logType(c.raw), c.type);
    }
    // Near misses: names of the types, a single sign and a trailing space. A raw value has to
    // match as a whole, without trimming.
    for (const auto* other : {"warn", "error", "default", "❌", "⚠️⚠️⚠️ "}) {
        EXPECT_EQ(logType(other), std::nullopt) << other;
    }
}

// A clock the test moves and a printer that keeps the lines.
struct FakeTiming {
    double clock = 100.0;
    std::vector<std::string> lines;
    // Both closures capture `this`, so the `FakeTiming` must outlive the output made from it.
    TimingOutput output() {
        return {.now = [this] { return clock; },
                .print = [this](std::string_view line) { lines.emplace_back(line); }};
    }
};

TEST(MeasureTime, PrintsTheElapsedSecondsAfterTheBlock) {
    FakeTiming timing;
    measureTime(
        "加载", [&] { timing.clock += 0.25; }, timing.output());
    // Without a label the line starts with a default text in place of the caller's words.
    measureTime([&] { timing.clock += 1.0; }, timing.output());
    measureTime([&] { timing.clock += 0.1; }, timing.output());
    // Seconds are printed unrounded. The clock goes from 101.25 to 101.35, and in binary floating
    // point that difference is 0.09999999999999432, not 0.1; a whole second prints without
    // decimals.
    EXPECT_EQ(timing.lines, (std::vector<std::string>{"加载：0.25秒", "花费时间：1秒",
                                                      "花费时间：0.09999999999999432秒"}));
}

TEST(MeasureTime, TheAsynchronousFormPrintsAtEachCompletion) {
    FakeTiming timing;
    std::function<void()> completion;
    // A block that takes a completion selects the asynchronous form. It returns without printing,
    // and the start time lives on in the completion.
    measureTime([&](std::function<void()> done) { completion = std::move(done); }, timing.output());
    EXPECT_TRUE(timing.lines.empty());
    timing.clock += 2.5;
    completion();
    // Each call measures from the start and not from the call before it: 2.5 s first, then 2.5 +
    // 0.5 = 3 s.
    timing.clock += 0.5;
    completion();
    EXPECT_EQ(timing.lines, (std::vector<std::string>{"花费时间：2.5秒", "花费时间：3秒"}));
}

struct Point {
    int x = 0;
    double y = 0;
    static constexpr std::string_view modleTypeName = "Point";
    // `modleDescription` prints the type name above and then these label and member pairs in tuple
    // order. A member left out of the tuple is not printed.
    static constexpr auto modleProperties =
        std::make_tuple(describedProperty("x", &Point::x), describedProperty("y", &Point::y));
};

struct Nothing {
    static constexpr std::string_view modleTypeName = "Nothing";
    static constexpr auto modleProperties = std::make_tuple();
};

struct Mixed {
    std::string name;
    std::optional<std::string> note;
    std::optional<int> count;
    std::vector<int> sizes;
    bool pinned = false;
    int hidden = 7;
    static constexpr std::string_view modleTypeName = "Mixed";
    // `hidden` is registered with an empty label, which keeps it out of the printed description.
    static constexpr auto modleProperties = std::make_tuple(
        describedProperty("name", &Mixed::name), describedProperty("note", &Mixed::note),
        describedProperty("count", &Mixed::count), describedProperty("sizes", &Mixed::sizes),
        describedProperty("pinned", &Mixed::pinned), describedProperty("", &Mixed::hidden));
};

TEST(ModleDescription, ListsTheTypeAndEachLabelledProperty) {
    // Each property line ends with a space before its line break, and one more line break closes
    // the description.
    EXPECT_EQ(modleDescription(Point{3, 0.5}), "Point : \n - x = 3 \n - y = 0.5 \n\n");
    EXPECT_EQ(modleDescription(Nothing{}), "Nothing : \n\n");
    // A filled optional prints its plain value and an empty one prints "nil". `hidden` still holds
    // 7 but does not appear.
    EXPECT_EQ(
        modleDescription(Mixed{.name = "Chat", .note = "hi", .sizes = {1, 2}, .pinned = true}),
        "Mixed : \n - name = Chat \n - note = hi \n - count = nil \n - sizes = [1, 2] \n"
        " - pinned = true \n\n");
}

TEST(PrettyJSON, SpreadsAnObjectOverIndentedLines) {
    EXPECT_EQ(prettyJSON(toBytes(R"({"a":1})")), "{\n  \"a\": 1\n}");
    // Keys keep the order of the input, "z" before "a", and "é" stays as it is instead of becoming
    // an escape.
    EXPECT_EQ(prettyJSON(toBytes(R"({"z":[true,null],"a":{"b":"é"}})")),
              "{\n  \"z\": [\n    true,\n    null\n  ],\n  \"a\": {\n    \"b\": \"é\"\n  }\n}");
    EXPECT_EQ(prettyJSON(toBytes("42")), "42");
}

TEST(PrettyJSON, ThrowsForBytesThatAreNotJSON) {
    // The last text is a quoted string holding the single byte 0xFF, which is not valid UTF-8, so
    // correct quotes alone are not enough. Empty input throws as well.
    for (const std::string text : {"", "{", "{\"a\":}", "not json", "\"\xff\""}) {
        EXPECT_THROW(prettyJSON(toBytes(text)), nlohmann::json::parse_error) << text;
    }
}

// 15 December 2026, 15:04 UTC.
const system_clock::time_point dec15 = sys_days{2026y / December / 15} + 15h + 4min;

TEST(DateFormatter, StylesLocalesAndTimeZones) {
    struct Case {
        Style date, time;
        const char* locale;
        const char* zone;
        system_clock::time_point at;
        std::string expected;
    };
    // The zone can move the date as well as the hour: `dec15 - 15h` is 00:04 UTC on the 15th,
    // which is 16:04 on the 14th in Los Angeles. Berlin is one hour ahead in December, so 15:04
    // becomes 16:04.
    const std::vector<Case> cases = {
        {Style::shortStyle, Style::none, "en_US", "UTC", dec15, "12/15/26"},
        {Style::shortStyle, Style::none, "de_DE", "UTC", dec15, "15.12.26"},
        {Style::shortStyle, Style::none, "en_GB", "UTC", dec15, "15/12/2026"},
        {Style::shortStyle, Style::none, "en_US", "Asia/Tokyo", dec15 + 9h, "12/16/26"},
        {Style::shortStyle, Style::none, "en_US", "America/Los_Angeles", dec15 - 15h, "12/14/26"},
        {Style::none, Style::shortStyle, "de_DE", "UTC", dec15, "15:04"},
        {Style::none, Style::shortStyle, "de_DE", "Europe/Berlin", dec15, "16:04"},
        {Style::shortStyle, Style::shortStyle, "de_DE", "UTC", dec15, "15.12.26, 15:04"},
        // An unknown zone is UTC.
        {Style::none, Style::shortStyle, "de_DE", "Nowhere/Special", dec15, "15:04"},
    };
    for (const auto& c : cases) {
        const DateFormatter formatter(c.date, c.time, c.locale, c.zone);
        EXPECT_EQ(formatter.string(c.at), c.expected) << c.locale << " " << c.zone;
    }
}

TEST(DateFormatter, USTimesCarryTheDayPeriod) {
    const DateFormatter time(Style::none, Style::shortStyle, "en_US", "UTC");
    const auto text = time.string(dec15);
    // `rfind` with position 0 looks only at the start, so this is a prefix test. Whatever stands
    // between the time and "PM" is left open.
    EXPECT_EQ(text.rfind("3:04", 0), 0u) << text;
    EXPECT_NE(text.find("PM"), std::string::npos) << text;
    EXPECT_EQ(text.find("12"), std::string::npos) << "no date part: " << text;
}

TEST(DateFormatter, TheSharedFormattersKeepTheSettingsOfTheirFirstUse) {
    // The only test in this program that touches the shared formatters, so
    // this is their first use.
    std::optional<test::ScopedEnv> zone(std::in_place, "TZ", "Asia/Tokyo");
    // Both variables are set before the first shared formatter is asked for, because that first
    // use fixes its locale and zone. The optionals let them end in the middle of the test.
    std::optional<test::ScopedEnv> all(std::in_place, "LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(DateFormatter::dateOnly().string(dec15 + 9h), "16.12.26");
    EXPECT_EQ(DateFormatter::timeOnly().string(dec15), "00:04");
    // 15:04 UTC is 00:04 of the next day in Tokyo, so the date moves to the 16th along with the
    // time.
    EXPECT_EQ(DateFormatter::dateTime().string(dec15), "16.12.26, 00:04");
    EXPECT_EQ(DateFormatter::dateOnly().locale(), "de_DE");
    EXPECT_EQ(DateFormatter::dateOnly().timeZone(), "Asia/Tokyo");

    zone.reset();
    all.reset();
    test::ScopedEnv otherZone("TZ", "UTC");
    test::ScopedEnv otherLocale("LC_ALL", "en_US.UTF-8");
    // `makeDateFormatter` reads the environment anew and gives the US form, while the shared
    // formatter below still answers in German and in Tokyo time.
    EXPECT_EQ(makeDateFormatter(Style::shortStyle, Style::none).string(dec15), "12/15/26");
    EXPECT_EQ(DateFormatter::dateOnly().string(dec15 + 9h), "16.12.26");
}

TEST(DateFormatter, TheCLocaleUsesThePosixPatterns) {
    test::ScopedEnv all("LC_ALL", "C.UTF-8");
    EXPECT_EQ(DateFormatter::currentLocale(), "en_US_POSIX");
    test::ScopedEnv time("LC_ALL", "");
    // The empty `LC_ALL` counts as not set, so `LC_TIME` decides. The encoding and the modifier
    // are cut off: "fr_FR.UTF-8@euro" becomes "fr_FR".
    test::ScopedEnv lcTime("LC_TIME", "fr_FR.UTF-8@euro");
    EXPECT_EQ(DateFormatter::currentLocale(), "fr_FR");
}

}  // namespace
}  // namespace morlane
