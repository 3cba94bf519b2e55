/*
 * Parses date-time text with a small forward-only reader and writes time points back as UTC text.
 * parseRfc3339 takes the fields in order, gives up at the first mismatch, then checks the ranges
 * and subtracts the zone's offset. Both formatters share one template and differ in the precision
 * and digit count they pass.
 */
#include "hosted-backend/Rfc3339Date.h"

#include <cctype>
#include <cstdio>

namespace morlane {

namespace {

using namespace std::chrono;

// A cursor over text that must outlive it. A failed take leaves the position alone, but a failed
// digits may already have moved past some characters, so callers give up then instead of trying
// another reading.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Exactly `count` digits.
    std::optional<int> digits(int count) {
        if (pos_ + static_cast<std::size_t>(count) > text_.size()) return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = text_[pos_++];
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    }
    bool take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool takeAny(std::string_view set) {
        if (pos_ < text_.size() && set.find(text_[pos_]) != std::string_view::npos) {
            ++pos_;
            return true;
        }
        return false;
    }
    // The NUL given at the end is neither a digit nor a sign, so callers need no end check of
    // their own.
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    bool atEnd() const { return pos_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// No point means zero, but a point without digits is an error. Digits past the sixth are consumed
// without effect, and short fractions are scaled up: ".5" gives 5 and then five zeros, 500000,
// while ".1234567" gives 123456.
std::optional<microseconds> fraction(Reader& in) {
    if (!in.take('.')) return microseconds(0);
    long long micros = 0;
    int count = 0;
    while (std::isdigit(static_cast<unsigned char>(in.peek()))) {
        const int digit = *in.digits(1);
        if (count < 6) micros = micros * 10 + digit;
        ++count;
    }
    if (count == 0) return std::nullopt;
    for (int i = count; i < 6; ++i) micros *= 10;
    return microseconds(micros);
}

// The zone's offset east of UTC.
std::optional<minutes> offset(Reader& in) {
    if (in.takeAny("Zz")) return minutes(0);
    const bool east = in.peek() == '+';
    if (!in.takeAny("+-")) return std::nullopt;
    const auto h = in.digits(2);
    if (!h) return std::nullopt;
    // "+02:30", and the ISO 8601 short forms "+0230" and "+02".
    std::optional<int> m = 0;
    // After a colon two digits must follow; without one, so must they if any text is left. "+02"
    // is at its end here and keeps 0 minutes.
    if (in.take(':') || !in.atEnd()) m = in.digits(2);
    if (!m || *h > 23 || *m > 59) return std::nullopt;
    const minutes value = hours(*h) + minutes(*m);
    return east ? value : -value;
}

// UTC with the fraction of a second in `Precision` (milliseconds: 3 digits,
// microseconds: 6), rounded down, and a "Z".
template <class Precision>
std::string formatUtc(system_clock::time_point time, int digits) {
    // A plain cast rounds towards zero and would move times before 1970 forward: half a
    // millisecond before the epoch has to become -1 ms, not 0.
    const auto fine = floor<Precision>(time);
    const auto day = floor<days>(fine);
    const year_month_day date{day};
    const hh_mm_ss clock{fine - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%0*lldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), digits,
                  static_cast<long long>(clock.subseconds().count()));
    return text;
}

}  // namespace

std::optional<system_clock::time_point> parseRfc3339(std::string_view text) {
    Reader in(text);
    const auto y = in.digits(4);
    if (!y || !in.take('-')) return std::nullopt;
    const auto mo = in.digits(2);
    if (!mo || !in.take('-')) return std::nullopt;
    const auto d = in.digits(2);
    if (!d || !in.takeAny("Tt ")) return std::nullopt;
    const auto h = in.digits(2);
    if (!h || !in.take(':')) return std::nullopt;
    const auto mi = in.digits(2);
    if (!mi || !in.take(':')) return std::nullopt;
    const auto s = in.digits(2);
    if (!s) return std::nullopt;
    const auto frac = fraction(in);
    if (!frac) return std::nullopt;
    const auto zone = offset(in);
    if (!zone || !in.atEnd()) return std::nullopt;

    // Building the date checks nothing; ok() below is what turns down month 13 or 30 February.
    const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)),
                              day(static_cast<unsigned>(*d))};
    // A leap second reads as the last second of its minute.
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
    const auto local = sys_days(date) + hours(*h) + minutes(*mi) + seconds(std::min(*s, 59));
    // Local time less the offset is UTC: 10:20 at +02:00 becomes 08:20.
    return time_point_cast<system_clock::duration>(local + *frac - *zone);
}

std::string formatIso8601Milliseconds(system_clock::time_point time) {
    return formatUtc<milliseconds>(time, 3);
}

std::string formatRfc3339(system_clock::time_point time) {
    return formatUtc<microseconds>(time, 6);
}

}  // namespace morlane
