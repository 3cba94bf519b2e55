#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "library/core/ChatHistoryFactory.h"
#include "library/core/ChatHistoryItem.h"
#include "store/ChatConversation.h"

namespace morlane {

class Scheduler;

// The history's pages, read one after another off the main thread and taken
// in on it. Each history view has its own loader: a new one starts from the
// newest conversation and shows them as they are stored at that moment.
//
// Only one page is read at a time. A page is asked for after the last
// conversation shown, so conversations added or deleted meanwhile neither
// shift one out of view nor show one twice. An empty page changes nothing,
// and the same page is asked for at the next trigger. A page that arrives
// after its loader went is dropped.
class ChatHistoryLoader {
public:
    // Reads the page after a cursor (from the newest without one).
    using PageSource =
        std::function<HistoryPage(const std::optional<HistoryCursor>& after, std::int64_t limit)>;
    // Runs a job off the main thread.
    using JobRunner = std::function<void(std::function<void()> job)>;

    static constexpr std::int64_t limit = 100;

    ChatHistoryLoader(PageSource source, JobRunner runner, Scheduler& scheduler,
                      ChatHistoryFactory factory = ChatHistoryFactory());
    ~ChatHistoryLoader();
    ChatHistoryLoader(const ChatHistoryLoader&) = delete;
    ChatHistoryLoader& operator=(const ChatHistoryLoader&) = delete;

    // Starts reading the next page unless one is being read. Main thread.
    void loadNextHistoryPage();

    bool isLoading() const { return isLoading_; }
    // Pages that brought conversations.
    std::int64_t page() const { return page_; }
    const std::vector<ChatHistoryItem>& historyItems() const { return historyItems_; }
    const ChatHistoryFactory& factory() const { return factory_; }

    // Called on the main thread once a page's conversations are in
    // `historyItems`, before the next page may start.
    std::function<void(const HistoryMerge&)> onPageApplied;

private:
    struct Arrival {
        std::vector<ChatHistoryItem> days;
        std::optional<HistoryCursor> last;
    };
    void apply(Arrival arrival);

    PageSource source_;
    JobRunner runner_;
    Scheduler& scheduler_;
    ChatHistoryFactory factory_;
    // Pages posted back check it on the main thread, where the loader dies.
    std::shared_ptr<ChatHistoryLoader*> self_;
    std::vector<ChatHistoryItem> historyItems_;
    std::optional<HistoryCursor> cursor_;
    std::int64_t page_ = 0;
    bool isLoading_ = false;
};

}  // namespace morlane
