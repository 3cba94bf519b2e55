/*
 * Splits conversations into day groups and joins a newly fetched page to the groups already shown.
 * Both rest on DayCalendar, which turns a moment into a number that two moments of the same day in
 * the zone share. Grouping compares neighbours only, so the input must already be in time order
 * for each day to form a single group.
 */
#include "library/core/ChatHistoryFactory.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <iterator>

#include "foundation/DateFormatter.h"

namespace morlane {

namespace {

// A calendar of the zone. ICU calendars are not safe to share between
// threads, so each grouping makes its own.
class DayCalendar {
public:
    explicit DayCalendar(const std::string& zone) {
        UErrorCode status = U_ZERO_ERROR;
        // The calendar takes ownership of the time zone, so only the calendar is held here.
        calendar_.reset(icu::Calendar::createInstance(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)),
            icu::Locale::getDefault(), status));
        if (U_FAILURE(status)) calendar_.reset();
    }

    // The day a moment falls on in the zone, as one comparable number.
    std::int64_t day(Date date) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
        if (!calendar_) return floorDiv(ms, 86'400'000);
        UErrorCode status = U_ZERO_ERROR;
        calendar_->setTime(static_cast<UDate>(ms), status);
        const auto year = calendar_->get(UCAL_EXTENDED_YEAR, status);
        const auto dayOfYear = calendar_->get(UCAL_DAY_OF_YEAR, status);
        if (U_FAILURE(status)) return floorDiv(ms, 86'400'000);
        // The day of the year stays below 1000, so years do not overlap: day 60 of 2024 gives
        // 2024060.
        return std::int64_t{year} * 1000 + dayOfYear;
    }

private:
    static std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
        // Plain division rounds toward zero, which would put -1 ms and 1 ms both on day 0; the
        // correction moves -1 ms to day -1.
        return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
    }

    std::unique_ptr<icu::Calendar> calendar_;
};

}  // namespace

ChatHistoryFactory::ChatHistoryFactory(std::string timeZone) : timeZone_(std::move(timeZone)) {}

ChatHistoryFactory::ChatHistoryFactory() : ChatHistoryFactory(DateFormatter::currentTimeZone()) {}

bool ChatHistoryFactory::isSameDay(Date a, Date b) const {
    DayCalendar calendar(timeZone_);
    return calendar.day(a) == calendar.day(b);
}

std::vector<ChatHistoryItem> ChatHistoryFactory::groupConversationsByDay(
    const std::vector<std::shared_ptr<ChatConversation>>& conversations) const {
    std::vector<ChatHistoryItem> groups;
    DayCalendar calendar(timeZone_);
    std::int64_t currentDay = 0;
    for (const auto& conversation : conversations) {
        const auto day = calendar.day(conversation->created);
        // The emptiness test is needed because currentDay starts at 0, which is no marker for an
        // unset day.
        if (groups.empty() || day != currentDay) groups.emplace_back();
        groups.back().conversations.push_back(conversation);
        currentDay = day;
    }
    return groups;
}

HistoryMerge ChatHistoryFactory::groupHistoryByDay(std::vector<ChatHistoryItem> page,
                                                   std::vector<ChatHistoryItem>& shown) const {
    HistoryMerge merge;
    auto first = page.begin();
    if (!shown.empty() && first != page.end() && !shown.back().conversations.empty() &&
        !first->conversations.empty() &&
        isSameDay(shown.back().conversations.front()->created,
                  first->conversations.front()->created)) {
        auto& day = shown.back().conversations;
        merge.joined = first->conversations.size();
        day.insert(day.end(), std::make_move_iterator(first->conversations.begin()),
                   std::make_move_iterator(first->conversations.end()));
        ++first;
    }
    // Taken before the insert, while size() is still the index of the first added day. With 2 days
    // shown and a page of 2 whose first day joins, firstNewDay is 2 and newDays is 1.
    merge.firstNewDay = shown.size();
    merge.newDays = static_cast<std::size_t>(page.end() - first);
    shown.insert(shown.end(), std::make_move_iterator(first), std::make_move_iterator(page.end()));
    return merge;
}

}  // namespace morlane
