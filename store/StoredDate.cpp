/*
 * Converts between time points and the UTC text kept in date columns. Writing pads every field to
 * a fixed width, so for four-digit years the text sorts in date order. Reading checks the
 * separators, then the digits, then the calendar and clock ranges, and gives no date at the first
 * stage that fails.
 */
#include "store/StoredDate.h"

#include <cstdio>

namespace morlane {

namespace {

using namespace std::chrono;

// Reads exactly `count` digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Each digit is worth a tenth of the one before: ".5" gives 500 and ".1239" gives 123, since the
// scale is 0 after the third digit. Later digits must still be digits.
std::optional<int> fractionMilliseconds(std::string_view text) {
    if (text.empty()) return 0;
    if (text[0] != '.' || text.size() < 2) return std::nullopt;
    int value = 0;
    int scale = 100;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value += (text[i] - '0') * scale;
        scale /= 10;
    }
    return value;
}

}  // namespace

std::string storedDateText(Date date) {
    // floor rounds towards the past, so times before 1970 keep a positive time of day: one
    // millisecond before it is 1969-12-31 23:59:59.999.
    const auto ms = floor<milliseconds>(date);
    const auto day = floor<days>(ms);
    const year_month_day ymd{day};
    const hh_mm_ss time{ms - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d.%03d", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()),
                  int(time.subseconds().count()));
    return text;
}

std::optional<Date> dateFromStoredText(std::string_view text) {
    // The size test comes first so that the fixed positions read after it exist; 19 is the length
    // up to the seconds.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[13] != ':' ||
        text[16] != ':' || (text[10] != ' ' && text[10] != 'T'))
        return std::nullopt;
    const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    const auto ms = fractionMilliseconds(text.substr(19));
    if (!y || !mo || !d || !h || !mi || !s || !ms) return std::nullopt;
    const year_month_day ymd{year{*y}, month(unsigned(*mo)), day(unsigned(*d))};
    // ok() refuses dates such as 30 February. Second 60 is accepted and rolls over, so 23:59:60
    // becomes midnight of the next day.
    if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
    const auto point = sys_days{ymd} + hours{*h} + minutes{*mi} + seconds{*s} + milliseconds{*ms};
    return time_point_cast<Date::duration>(point);
}

}  // namespace morlane
