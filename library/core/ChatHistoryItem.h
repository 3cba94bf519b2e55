#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/ChatConversation.h"

namespace morlane {

class DateFormatter;

// One day of the history: its conversations, newest first.
struct ChatHistoryItem {
    std::vector<std::shared_ptr<ChatConversation>> conversations;

    // The day's title: the date of the first conversation (today's for a day
    // without any), made the first time it is asked for and kept from then
    // on, so a later page joining the day never retitles it.
    const std::string& dateTime(const DateFormatter& formatter) const;

private:
    mutable std::optional<std::string> dateTime_;
};

}  // namespace morlane
