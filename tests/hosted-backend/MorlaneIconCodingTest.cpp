/*
 * Checks the translation between a MorlaneIcon and its JSON row in both directions, without a
 * backend. Writing keeps dates to the millisecond, while reading takes finer fractions and several
 * ways of stating the offset. Rows that do not fit must raise a DecodingError that says what kind
 * of fault it is and at which key. The cases start from the one sample icon and change a single
 * field.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "ai-records/CodingError.h"
#include "hosted-backend/MorlaneIconCoding.h"

namespace morlane::test {
namespace {

using namespace std::chrono;

// Noon in UTC, since sys_days counts in system time. The offsets in the date cases are worked out
// against it.
const Date noon = sys_days{year{2024} / 5 / 1} + hours(12);

// Its 123 ms are as fine as a row can hold, so this icon comes back unchanged from writing and
// reading.
MorlaneIcon rocket() {
    return {.id = "6F1C2B9A-0000-4000-8000-000000000001",
            .name = "rocket",
            .url = "https://icons.example/storage/v1/object/public/MorlaneIcon/6F1C.png",
            .created = noon + milliseconds(123),
            .isInCloud = true};
}

// Compares field by field, so that a failure names the field that differs.
void expectSameIcon(const MorlaneIcon& actual, const MorlaneIcon& expected) {
    EXPECT_EQ(actual.id, expected.id);
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.url, expected.url);
    EXPECT_EQ(actual.created, expected.created);
    EXPECT_EQ(actual.isInCloud, expected.isInCloud);
}

TEST(MorlaneIconCoding, WritesTheKeysInOrderWithTheDateInMilliseconds) {
    MorlaneIcon icon = rocket();
    icon.created += microseconds(456);  // finer than the row keeps
    EXPECT_EQ(toJson(icon), parseJson(R"({
        "id": "6F1C2B9A-0000-4000-8000-000000000001",
        "name": "rocket",
        "url": "https://icons.example/storage/v1/object/public/MorlaneIcon/6F1C.png",
        "created": "2024-05-01T12:00:00.123Z",
        "isInCloud": true})"));
    // 12:00:00.123456 was written as .123Z, so the 456 microseconds are gone and the icon read
    // back equals the plain sample.
    expectSameIcon(fromJson<MorlaneIcon>(toJson(icon)), rocket());
}

TEST(MorlaneIconCoding, ReadsDatesWithOrWithoutFractionAndAnyOffset) {
    struct Case {
        const char* text;
        Date expected;
    };
    // The offset is taken off to reach UTC: 14:00 at +02:00 is 12:00, and 09:30 at -02:30 is 12:00
    // as well. The last form has a space for the T and an offset of hours only. Six digits are
    // read in full although writing keeps three.
    const Case cases[] = {
        {"2024-05-01T12:00:00Z", noon},
        {"2024-05-01T12:00:00.5Z", noon + milliseconds(500)},
        {"2024-05-01T12:00:00.123456+00:00", noon + microseconds(123456)},
        {"2024-05-01T14:00:00+02:00", noon},
        {"2024-05-01T09:30:00-0230", noon},
        {"2024-05-01 12:00:00+00", noon},
    };
    for (const auto& c : cases) {
        Json row = toJson(rocket());
        row["created"] = c.text;
        EXPECT_EQ(fromJson<MorlaneIcon>(row).created, c.expected) << c.text;
    }
}

TEST(MorlaneIconCoding, RowsThatDoNotFitFailWithTheirPath) {
    struct Case {
        const char* name;
        Json row;
        DecodingError::Kind kind;
        std::vector<std::string> path;
    };
    const Json good = toJson(rocket());
    // Both helpers change a copy of the good row, so each case built with them has exactly one
    // thing wrong.
    auto with = [&](const char* key, Json value) {
        Json row = good;
        row[key] = std::move(value);
        return row;
    };
    auto without = [&](const char* key) {
        Json row = good;
        row.erase(key);
        return row;
    };
    // A missing key is reported with the path of the object around it, which is empty here, while
    // a key that is present with a bad value appears in the path. Text that is no complete date
    // counts as corrupted data, a number in its place as a wrong type.
    const Case cases[] = {
        {"no id", without("id"), DecodingError::Kind::keyNotFound, {}},
        {"null url", with("url", nullptr), DecodingError::Kind::valueNotFound, {"url"}},
        {"numeric name", with("name", 7), DecodingError::Kind::typeMismatch, {"name"}},
        {"date without zone",
         with("created", "2024-05-01T12:00:00"),
         DecodingError::Kind::dataCorrupted,
         {"created"}},
        {"date as a number",
         with("created", 1714564800),
         DecodingError::Kind::typeMismatch,
         {"created"}},
        {"flag as text",
         with("isInCloud", "true"),
         DecodingError::Kind::typeMismatch,
         {"isInCloud"}},
        {"not an object", Json::array(), DecodingError::Kind::typeMismatch, {}},
    };
    for (const auto& c : cases) {
        try {
            fromJson<MorlaneIcon>(c.row);
            // Reached only if the row was read without an error. An exception of another type is
            // not caught here and fails the test.
            ADD_FAILURE() << c.name << " was read";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name;
            EXPECT_EQ(error.codingPath(), c.path) << c.name;
        }
    }
}

}  // namespace
}  // namespace morlane::test
