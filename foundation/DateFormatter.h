#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace morlane {

// Dates as the user's locale writes them, in a fixed time zone. Every date
// the interface shows goes through one of the three shared formatters, so
// the whole program agrees on how a day or a time looks.
class DateFormatter {
public:
    // How much of the date or of the time to write; `none` leaves it out.
    enum class Style { none, shortStyle, mediumStyle, longStyle, fullStyle };

    // `locale` is a locale name such as "en_US" or "de_DE"; `timeZone` a zone
    // name such as "UTC" or "Europe/Berlin" (an unknown name means UTC).
    DateFormatter(Style dateStyle, Style timeStyle, const std::string& locale,
                  const std::string& timeZone);
    ~DateFormatter();
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;

    // Safe from any thread: the formatter underneath is not, so calls take
    // turns.
    std::string string(std::chrono::system_clock::time_point date) const;

    const std::string& locale() const;
    const std::string& timeZone() const;

    // Made on first use with the locale and time zone current at that moment,
    // and kept unchanged from then on.
    static const DateFormatter& dateTime();  // short date, short time: message time stamps
    static const DateFormatter& dateOnly();  // short date: day titles, the system prompt's date
    static const DateFormatter& timeOnly();  // short time: history rows

    // The locale for dates from the environment (LC_ALL, LC_TIME, LANG);
    // "en_US_POSIX" for the C locale.
    static std::string currentLocale();
    // The system's time zone (TZ, else /etc/localtime).
    static std::string currentTimeZone();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A formatter with the current locale and time zone, taken now.
DateFormatter makeDateFormatter(DateFormatter::Style dateStyle, DateFormatter::Style timeStyle);

}  // namespace morlane
