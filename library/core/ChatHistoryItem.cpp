/*
 * Builds a group's title on the first call and keeps it, so a formatter passed later has no effect
 * on the text.
 */
#include "library/core/ChatHistoryItem.h"

#include <chrono>

#include "foundation/DateFormatter.h"

namespace morlane {

const std::string& ChatHistoryItem::dateTime(const DateFormatter& formatter) const {
    if (!dateTime_) {
        const auto date = conversations.empty() ? std::chrono::system_clock::now()
                                                : conversations.front()->created;
        dateTime_ = formatter.string(date);
    }
    return *dateTime_;
}

}  // namespace morlane
