#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/EventBus.h"

namespace morlane {
namespace {

class Listener : public CloudSubscriber {
public:
    void handleCloudAction(const CloudAction& action) override {
        threads.push_back(std::this_thread::get_id());
        if (std::holds_alternative<CloudAction::AccountAvailable>(action.event)) ++accountEvents;
        if (onEvent) onEvent();
    }
    int accountEvents = 0;
    std::vector<std::thread::id> threads;
    std::function<void()> onEvent;
};

const CloudAction account{CloudAction::AccountAvailable{true}};

TEST(EventBus, DeliversToLiveSubscribersOnceEachOnThePublishingThread) {
    CloudEventBus bus;
    auto a = std::make_shared<Listener>();
    auto b = std::make_shared<Listener>();
    bus.subscribe(a);
    bus.subscribe(a);  // once only
    bus.subscribe(b);
    std::thread publisher([&] { bus.publish(account); });
    const auto publisherId = publisher.get_id();
    publisher.join();
    EXPECT_EQ(a->accountEvents, 1);
    EXPECT_EQ(b->accountEvents, 1);
    EXPECT_EQ(a->threads, std::vector<std::thread::id>{publisherId});
}

TEST(EventBus, HoldsSubscribersWeaklyAndForgetsUnsubscribedOnes) {
    CloudEventBus bus;
    auto kept = std::make_shared<Listener>();
    auto released = std::make_shared<Listener>();
    auto removed = std::make_shared<Listener>();
    for (const auto& l : {kept, released, removed}) bus.subscribe(l);
    std::weak_ptr<Listener> watch = released;
    released.reset();
    EXPECT_TRUE(watch.expired());
    bus.unsubscribe(removed.get());
    bus.publish(account);
    EXPECT_EQ(kept->accountEvents, 1);
    EXPECT_EQ(removed->accountEvents, 0);
    EXPECT_EQ(bus.subscriberCount(), 1u);
}

TEST(EventBus, AHandlerMayPublishAndUnsubscribe) {
    CloudEventBus bus;
    auto first = std::make_shared<Listener>();
    auto second = std::make_shared<Listener>();
    bus.subscribe(first);
    bus.subscribe(second);
    first->onEvent = [&] {
        bus.unsubscribe(first.get());
        bus.publish({CloudAction::FetchComplete{}});  // nested, from inside a handler
    };
    bus.publish(account);
    EXPECT_EQ(first->accountEvents, 1);
    EXPECT_EQ(first->threads.size(), 1u);   // gone before the nested event
    EXPECT_EQ(second->threads.size(), 2u);  // the nested event, then the first
    EXPECT_EQ(second->accountEvents, 1);
}

}  // namespace
}  // namespace morlane
