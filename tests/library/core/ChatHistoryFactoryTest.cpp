/*
 * Checks how conversations become the days of the history list: grouping by local calendar day,
 * joining a further page to the days already shown, and titling a day. Moments are written as UTC
 * text, newest first, and the factory's zone decides where one day ends; it comes from TZ or from
 * the constructor. Most checks compare the number of conversations per day, which sizes extracts
 * in order. A page is grouped on its own before groupHistoryByDay merges it into the shown days.
 */
#include "library/core/ChatHistoryFactory.h"

#include <gtest/gtest.h>

#include "foundation/DateFormatter.h"
#include "tests/support/TempDir.h"

namespace morlane::test {
namespace {

using Sizes = std::vector<std::size_t>;

// Conversations created at the given UTC moments ("yyyy-MM-dd HH:mm:ss"),
// named after their position.
std::vector<std::shared_ptr<ChatConversation>> conversationsAt(
    const std::vector<std::string>& moments) {
    std::vector<std::shared_ptr<ChatConversation>> out;
    for (const auto& moment : moments) {
        auto c = std::make_shared<ChatConversation>();
        // Read before the push, so the first is C0. Numbering restarts with each call, so ids from
        // two calls overlap and cannot tell a shown page from the next one.
        c->id = "C" + std::to_string(out.size());
        c->created = dateFromStoredText(moment).value();
        out.push_back(c);
    }
    return out;
}

Sizes sizes(const std::vector<ChatHistoryItem>& days) {
    Sizes out;
    for (const auto& day : days) out.push_back(day.conversations.size());
    return out;
}

// The zone comes from TZ, as on the user's machine.
TEST(ChatHistoryGroupingTest, ConversationsFallIntoTheDaysOfTheLocalCalendar) {
    struct Case {
        const char* zone;
        const char* what;
        std::vector<std::string> moments;  // newest first, UTC
        // Conversations expected in each day, newest day first.
        Sizes days;
    };
    // Berlin is two hours ahead of UTC in June, so 22:01 is 00:01 on the 11th and 21:59 is 23:59
    // on the 10th. New York is five behind in January: 06:00 is 01:00 on the 15th, 03:00 is 22:00
    // on the 14th. Kolkata is five and a half ahead, which puts midnight at 18:30 UTC. On the
    // clock-change day 23:30 UTC is 00:30 in winter time and 21:30 UTC the next day is 23:30 in
    // summer time, so both fall on 31 March.
    const Case cases[] = {
        {"Europe/Berlin",
         "00:01 and 23:59 the day before",
         {"2024-06-10 22:01:00", "2024-06-10 21:59:00"},
         {1, 1}},
        {"Europe/Berlin",
         "00:01 and 23:59 the same day",
         {"2024-06-11 21:59:00", "2024-06-10 22:01:00"},
         {2}},
        {"America/New_York",
         "one UTC day, two local days",
         {"2024-01-15 06:00:00", "2024-01-15 03:00:00"},
         {1, 1}},
        {"America/New_York",
         "two UTC days, one local day",
         {"2024-01-16 02:00:00", "2024-01-15 14:00:00"},
         {2}},
        {"Asia/Kolkata",
         "half an hour off the UTC day",
         {"2024-01-15 18:31:00", "2024-01-15 18:29:00"},
         {1, 1}},
        {"Europe/Berlin",
         "the day the clocks go forward has 23 hours",
         {"2024-03-31 21:30:00", "2024-03-30 23:30:00"},
         {2}},
        {"UTC",
         "three days, newest first",
         {"2024-05-03 09:00:00", "2024-05-03 01:00:00", "2024-05-02 23:00:00",
          "2024-05-02 00:00:00", "2024-05-01 12:00:00"},
         {2, 2, 1}},
        {"UTC", "nothing stored", {}, {}},
        {"UTC", "one conversation", {"2024-05-03 09:00:00"}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + ": " + c.what);
        // Set before the factory is made, so that it finds this zone, and undone at the end of
        // each round so that no zone leaks into the next.
        ScopedEnv tz("TZ", c.zone);
        const ChatHistoryFactory factory;
        EXPECT_EQ(factory.timeZone(), c.zone);
        const auto conversations = conversationsAt(c.moments);
        const auto days = factory.groupConversationsByDay(conversations);
        ASSERT_EQ(sizes(days), c.days);
        // Nothing lost, nothing reordered.
        std::vector<std::string> ids;
        // Flattens the days back into one list; comparing it with the input catches a lost,
        // repeated or moved conversation that the sizes alone would miss.
        for (const auto& day : days)
            for (const auto& conversation : day.conversations) ids.push_back(conversation->id);
        std::vector<std::string> expected;
        for (const auto& conversation : conversations) expected.push_back(conversation->id);
        EXPECT_EQ(ids, expected);
    }
}

TEST(ChatHistoryGroupingTest, AHundredConversationsOfThreeDaysGiveThreeDaysNewestFirst) {
    std::vector<std::string> moments;
    // The 9th steps by one minute from 59 to 0 and gives 60 moments, the 8th steps by two from 59
    // to 1 and gives 30, and the 7th stops after 10, when the total reaches 100.
    for (int day : {9, 8, 7})
        for (int i = 59; i >= 0 && moments.size() < 100; i -= (day == 9 ? 1 : 2))
            moments.push_back("2024-02-0" + std::to_string(day) + " 10:" + (i < 10 ? "0" : "") +
                              std::to_string(i) + ":00");
    ASSERT_EQ(moments.size(), 100u);
    // The zone is passed in, so this result does not depend on TZ.
    const auto days = ChatHistoryFactory("UTC").groupConversationsByDay(conversationsAt(moments));
    EXPECT_EQ(sizes(days), (Sizes{60, 30, 10}));
    const DateFormatter dates(DateFormatter::Style::mediumStyle, DateFormatter::Style::none,
                              "en_US", "UTC");
    EXPECT_EQ(days[0].dateTime(dates), "Feb 9, 2024");
    EXPECT_EQ(days[2].dateTime(dates), "Feb 7, 2024");
}

struct MergeCase {
    const char* what;
    std::vector<std::string> shown;  // one page already grouped and shown
    std::vector<std::string> page;   // the next page
    Sizes days;
    // joined counts the page's conversations added to the last shown day, firstNewDay is the index
    // of the first day appended and newDays how many were. In the first row two conversations of 2
    // May join and 1 May is appended at index 2. With nothing to append, firstNewDay equals the
    // number of days shown.
    HistoryMerge merge;
};

TEST(ChatHistoryGroupingTest, APageJoinsTheLastDayShownOnlyWhenItStartsOnThatDay) {
    // The third row holds moments two minutes apart on either side of midnight: the calendar day
    // decides, not the distance in time.
    const MergeCase cases[] = {
        {"starts on the last day shown",
         {"2024-05-03 09:00:00", "2024-05-02 20:00:00"},
         {"2024-05-02 10:00:00", "2024-05-02 01:00:00", "2024-05-01 12:00:00"},
         {1, 3, 1},
         {.joined = 2, .firstNewDay = 2, .newDays = 1}},
        {"starts a day of its own",
         {"2024-05-03 09:00:00"},
         {"2024-05-02 10:00:00"},
         {1, 1},
         {.joined = 0, .firstNewDay = 1, .newDays = 1}},
        {"00:01 shown, the page starting at 23:59 the evening before",
         {"2024-05-03 00:01:00"},
         {"2024-05-02 23:59:00"},
         {1, 1},
         {.joined = 0, .firstNewDay = 1, .newDays = 1}},
        {"wholly within the last day shown",
         {"2024-05-03 09:00:00"},
         {"2024-05-03 08:00:00", "2024-05-03 07:00:00"},
         {3},
         {.joined = 2, .firstNewDay = 1, .newDays = 0}},
        {"nothing shown yet",
         {},
         {"2024-05-03 08:00:00", "2024-05-01 07:00:00"},
         {1, 1},
         {.joined = 0, .firstNewDay = 0, .newDays = 2}},
        {"an empty page",
         {"2024-05-03 08:00:00"},
         {},
         {1},
         {.joined = 0, .firstNewDay = 1, .newDays = 0}},
    };
    const ChatHistoryFactory factory("UTC");
    // Titles with the time, so a day retitled by a later page would show.
    const DateFormatter titles(DateFormatter::Style::shortStyle, DateFormatter::Style::shortStyle,
                               "en_US", "UTC");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Not const, because the merge below changes these days in place.
        auto shown = factory.groupConversationsByDay(conversationsAt(c.shown));
        std::vector<std::string> titlesBefore;
        // Asking for a title makes and keeps it, so these days enter the merge already titled.
        for (const auto& day : shown) titlesBefore.push_back(day.dateTime(titles));
        const auto merge = factory.groupHistoryByDay(
            factory.groupConversationsByDay(conversationsAt(c.page)), shown);
        EXPECT_EQ(sizes(shown), c.days);
        EXPECT_EQ(merge.joined, c.merge.joined);
        EXPECT_EQ(merge.firstNewDay, c.merge.firstNewDay);
        EXPECT_EQ(merge.newDays, c.merge.newDays);
        // Covers only the days that were there before the merge; appended ones come after them and
        // have no earlier title to compare.
        for (std::size_t i = 0; i < titlesBefore.size(); ++i)
            EXPECT_EQ(shown[i].dateTime(titles), titlesBefore[i]);
    }
}

TEST(ChatHistoryGroupingTest, ADayTitleIsTheFirstConversationsDateMadeOnceAndKept) {
    const DateFormatter titles(DateFormatter::Style::shortStyle, DateFormatter::Style::shortStyle,
                               "en_US", "UTC");
    ChatHistoryItem day;
    day.conversations = conversationsAt({"2024-05-03 09:15:00", "2024-05-03 08:00:00"});
    // A copy of the date, as front() is another conversation after the insert below.
    const auto firstDate = day.conversations.front()->created;
    EXPECT_EQ(day.dateTime(titles), titles.string(firstDate));
    // A conversation put in front later does not retitle the day.
    day.conversations.insert(day.conversations.begin(),
                             conversationsAt({"2024-05-03 11:00:00"}).front());
    EXPECT_EQ(day.dateTime(titles), titles.string(firstDate));
    // Confirms that 11:00 and 09:15 format differently; if they did not, the check above would
    // pass even for a retitled day.
    EXPECT_NE(titles.string(day.conversations.front()->created), titles.string(firstDate));
    // A day without conversations takes today's date.
    const DateFormatter dates(DateFormatter::Style::shortStyle, DateFormatter::Style::none, "en_US",
                              "UTC");
    // Formats the date without the time, since the clock is read separately for each side of the
    // comparison.
    EXPECT_EQ(ChatHistoryItem{}.dateTime(dates), dates.string(std::chrono::system_clock::now()));
}

}  // namespace
}  // namespace morlane::test
