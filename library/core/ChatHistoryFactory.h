#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "library/core/ChatHistoryItem.h"
#include "store/StoredDate.h"

namespace morlane {

// Where a merged page went: how many of its conversations joined the last
// day already shown, and the index of the first day it added.
struct HistoryMerge {
    std::size_t joined = 0;
    std::size_t firstNewDay = 0;
    std::size_t newDays = 0;
};

// Groups the history by calendar day in one time zone. Stateless apart from
// the zone; safe from any thread.
class ChatHistoryFactory {
public:
    // `timeZone` is a zone name such as "Europe/Berlin"; the system's by
    // default (TZ, else /etc/localtime). An unknown name means UTC.
    explicit ChatHistoryFactory(std::string timeZone);
    ChatHistoryFactory();

    bool isSameDay(Date a, Date b) const;

    // Conversations, newest first -> one group per run of the same day, in
    // the same order. One pass; an empty list gives no groups.
    std::vector<ChatHistoryItem> groupConversationsByDay(
        const std::vector<std::shared_ptr<ChatConversation>>& conversations) const;

    // Appends a fetched page, already grouped, to the days shown. When the
    // page's first day is the last day shown, its conversations join that
    // day, which keeps its title. Touches only that day and the new ones.
    HistoryMerge groupHistoryByDay(std::vector<ChatHistoryItem> page,
                                   std::vector<ChatHistoryItem>& shown) const;

    const std::string& timeZone() const { return timeZone_; }

private:
    std::string timeZone_;
};

}  // namespace morlane
