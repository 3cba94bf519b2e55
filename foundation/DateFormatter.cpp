/*
 * Wraps an ICU date format together with the locale and zone names it was built from. The
 * constructor builds the format once; `string` turns a time point into milliseconds, formats it
 * under the mutex and returns UTF-8. The shared formatters are function-local statics built
 * through `makeDateFormatter`, which reads the environment and the host's zone.
 */
#include "foundation/DateFormatter.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <mutex>

namespace morlane {

namespace {

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style) {
    switch (style) {
        case DateFormatter::Style::none:
            return icu::DateFormat::kNone;
        case DateFormatter::Style::shortStyle:
            return icu::DateFormat::kShort;
        case DateFormatter::Style::mediumStyle:
            return icu::DateFormat::kMedium;
        case DateFormatter::Style::longStyle:
            return icu::DateFormat::kLong;
        case DateFormatter::Style::fullStyle:
            return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

// An unset variable and an empty one both give an empty string, so callers can fall through on
// `empty()` alone.
std::string envValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

// The mutex cannot be moved, but the formatter can, because a move only hands over the pointer to
// this struct. A moved-from formatter has no Impl, so it may only be destroyed or assigned to.
struct DateFormatter::Impl {
    std::string locale;
    std::string timeZone;
    std::unique_ptr<icu::DateFormat> format;
    std::mutex mutex;
};

DateFormatter::DateFormatter(Style dateStyle, Style timeStyle, const std::string& locale,
                             const std::string& timeZone)
    : impl_(std::make_unique<Impl>()) {
    impl_->locale = locale;
    impl_->timeZone = timeZone;
    // ICU returns null when it cannot make the format. The formatter then still exists and reports
    // its names, but `string` gives empty text.
    impl_->format.reset(icu::DateFormat::createDateTimeInstance(
        icuStyle(dateStyle), icuStyle(timeStyle), icu::Locale::createCanonical(locale.c_str())));
    // ICU answers an unknown zone name with its "Etc/Unknown" zone, which is
    // UTC under another name.
    if (impl_->format)
        impl_->format->adoptTimeZone(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
}

// Defaulted here and not in the header, since destroying the `unique_ptr` needs the complete Impl.
DateFormatter::~DateFormatter() = default;
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

std::string DateFormatter::string(std::chrono::system_clock::time_point date) const {
    if (!impl_->format) return {};
    // ICU counts dates in milliseconds since the epoch. The cast drops finer parts towards zero,
    // so 1.9996 seconds becomes 1999.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->format->format(static_cast<UDate>(millis), text);
    }
    std::string out;
    text.toUTF8String(out);
    return out;
}

const std::string& DateFormatter::locale() const {
    return impl_->locale;
}

const std::string& DateFormatter::timeZone() const {
    return impl_->timeZone;
}

const DateFormatter& DateFormatter::dateTime() {
    // The language makes this initialisation happen once, even when several threads arrive first
    // together; the others wait for it.
    static const DateFormatter formatter = makeDateFormatter(Style::shortStyle, Style::shortStyle);
    return formatter;
}

const DateFormatter& DateFormatter::dateOnly() {
    static const DateFormatter formatter = makeDateFormatter(Style::shortStyle, Style::none);
    return formatter;
}

const DateFormatter& DateFormatter::timeOnly() {
    static const DateFormatter formatter = makeDateFormatter(Style::none, Style::shortStyle);
    return formatter;
}

std::string DateFormatter::currentLocale() {
    // The first variable that is not empty wins, in the POSIX order of precedence.
    std::string locale = envValue("LC_ALL");
    if (locale.empty()) locale = envValue("LC_TIME");
    if (locale.empty()) locale = envValue("LANG");
    // Cuts the encoding and the modifier: "de_DE.UTF-8" and "de_DE@euro" both become "de_DE", and
    // a name with neither stays whole. This comes before the comparison below so that "C.UTF-8" is
    // recognised as "C".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return "en_US_POSIX";
    return locale;
}

std::string DateFormatter::currentTimeZone() {
    // ICU hands over a new zone object that the caller must delete, hence the `unique_ptr`.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    zone->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

DateFormatter makeDateFormatter(DateFormatter::Style dateStyle, DateFormatter::Style timeStyle) {
    return DateFormatter(dateStyle, timeStyle, DateFormatter::currentLocale(),
                         DateFormatter::currentTimeZone());
}

}  // namespace morlane
