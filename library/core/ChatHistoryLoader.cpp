/*
 * Reads history pages one at a time through runner_ and takes each in by a post to the scheduler.
 * isLoading_ stays set from the request until apply is done, so cursor_ does not move while a read
 * that copied it is under way.
 */
#include "library/core/ChatHistoryLoader.h"

#include "platform/Scheduler.h"

namespace morlane {

ChatHistoryLoader::ChatHistoryLoader(PageSource source, JobRunner runner, Scheduler& scheduler,
                                     ChatHistoryFactory factory)
    : source_(std::move(source)),
      runner_(std::move(runner)),
      scheduler_(scheduler),
      factory_(std::move(factory)),
      self_(std::make_shared<ChatHistoryLoader*>(this)) {}

ChatHistoryLoader::~ChatHistoryLoader() = default;

void ChatHistoryLoader::loadNextHistoryPage() {
    if (isLoading_) return;
    isLoading_ = true;
    // The job holds copies only: it may outlive the loader.
    runner_([source = source_, factory = factory_, after = cursor_, &scheduler = scheduler_,
             weak = std::weak_ptr<ChatHistoryLoader*>(self_)] {
        auto page = source(after, limit);
        Arrival arrival{factory.groupConversationsByDay(page.conversations), std::move(page.last)};
        scheduler.post([weak, arrival = std::move(arrival)]() mutable {
            // The weak pointer locks only while the loader still holds self_, so the raw pointer
            // inside is not used after the loader is gone.
            if (const auto self = weak.lock()) (*self)->apply(std::move(arrival));
        });
    });
}

void ChatHistoryLoader::apply(Arrival arrival) {
    if (arrival.days.empty() || !arrival.last) {
        isLoading_ = false;
        return;
    }
    cursor_ = std::move(arrival.last);
    ++page_;
    const auto merge = factory_.groupHistoryByDay(std::move(arrival.days), historyItems_);
    if (onPageApplied) onPageApplied(merge);
    // Cleared after the callback, so a loadNextHistoryPage call made from within onPageApplied
    // returns at once.
    isLoading_ = false;
}

}  // namespace morlane
