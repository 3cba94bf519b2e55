/*
 * Checks the conversion between dates and their stored text in both directions, then the looser
 * forms that reading accepts and the text it must refuse.
 */
#include "store/StoredDate.h"

#include <gtest/gtest.h>

namespace morlane {
namespace {

// The last case lies before 1970: -1 ms has to give the final millisecond of 1969.
TEST(StoredDateTest, WritesUtcTextToTheMillisecond) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01 00:00:00.000"},
        {1685548800000, "2023-05-31 16:00:00.000"},
        {1709251199999, "2024-02-29 23:59:59.999"},
        {-1, "1969-12-31 23:59:59.999"},
    };
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(storedDateText(dateFromMilliseconds(ms)), text);
        EXPECT_EQ(dateFromStoredText(text), dateFromMilliseconds(ms)) << text;
    }
}

TEST(StoredDateTest, ReadsShorterFractionsAndTheTSeparator) {
    // A fraction counts as decimals, so .5 is 500 ms and .12 is 120 ms, while .123456 yields 123.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"2023-05-31 16:00:00", 1685548800000},
        {"2023-05-31T16:00:00.5", 1685548800500},
        {"2023-05-31 16:00:00.12", 1685548800120},
        {"2023-05-31 16:00:00.123456", 1685548800123},
    };
    for (const auto& [text, ms] : cases)
        EXPECT_EQ(dateFromStoredText(text), dateFromMilliseconds(ms)) << text;
}

// Refuses impossible days and hours, a dot without digits and a zone suffix.
TEST(StoredDateTest, RejectsOtherText) {
    for (const char* text : {"", "2023-05-31", "2023-13-01 00:00:00", "2023-02-30 00:00:00",
                             "2023-05-31 24:00:00", "2023-05-31 16:00:00.", "2023-05-31 16:00:00Z",
                             "2023/05/31 16:00:00", "yyyy-MM-dd HH:mm:ss.SSS"})
        EXPECT_FALSE(dateFromStoredText(text)) << text;
}

}  // namespace
}  // namespace morlane
