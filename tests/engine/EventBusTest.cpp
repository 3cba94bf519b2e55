/*
 * Checks how a CloudEventBus holds its subscribers, and on which thread it calls them and lets go
 * of them. A Listener notes the thread of each call, counts one kind of event and can run a hook
 * in the middle of a delivery, which is where the tests unsubscribe, publish again or drop the
 * owner's pointer. A ManualScheduler stands for the main thread: work posted to it waits for
 * runPending, so a test can look at the state before and after that step. Weak pointers tell when
 * a listener is gone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "engine/EventBus.h"
#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

class Listener : public CloudSubscriber {
public:
    ~Listener() override {
        if (destroyedOn) *destroyedOn = std::this_thread::get_id();
    }
    void handleCloudAction(const CloudAction& action) override {
        threads.push_back(std::this_thread::get_id());
        if (std::holds_alternative<CloudAction::AccountAvailable>(action.event)) ++accountEvents;
        if (onEvent) onEvent();
    }
    int accountEvents = 0;
    std::vector<std::thread::id> threads;
    std::function<void()> onEvent;
    // Where the destructor ran.
    std::shared_ptr<std::thread::id> destroyedOn;
};

const CloudAction account{CloudAction::AccountAvailable{true}};

TEST(EventBus, DeliversToLiveSubscribersOnceEachOnThePublishingThread) {
    test::ManualScheduler mainThread;
    CloudEventBus bus{mainThread};
    auto a = std::make_shared<Listener>();
    auto b = std::make_shared<Listener>();
    bus.subscribe(a);
    bus.subscribe(a);  // once only
    bus.subscribe(b);
    std::thread publisher([&] { bus.publish(account); });
    const auto publisherId = publisher.get_id();
    // The join orders the publisher's writes before the reads below, since the listeners' fields
    // have no lock of their own.
    publisher.join();
    EXPECT_EQ(a->accountEvents, 1);
    EXPECT_EQ(b->accountEvents, 1);
    EXPECT_EQ(a->threads, std::vector<std::thread::id>{publisherId});
}

TEST(EventBus, HoldsSubscribersWeaklyAndForgetsUnsubscribedOnes) {
    test::ManualScheduler mainThread;
    CloudEventBus bus{mainThread};
    auto kept = std::make_shared<Listener>();
    auto released = std::make_shared<Listener>();
    auto removed = std::make_shared<Listener>();
    // The braced list holds copies of the pointers, but it ends with the loop, so the reset below
    // drops the last owner.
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
    test::ManualScheduler mainThread;
    CloudEventBus bus{mainThread};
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

// A subscriber is a main-thread object: a delivery from another thread may
// hold it while its owner lets go, and then the last hold must still be let
// go of on the main thread, where its destructor belongs.
TEST(EventBus, AHoldTakenOnAnotherThreadIsLetGoOfOnTheMainThread) {
    test::ManualScheduler mainThread;
    CloudEventBus bus{mainThread};
    auto listener = std::make_shared<Listener>();
    listener->destroyedOn = std::make_shared<std::thread::id>();
    // A copy of the pointer, since the listener that also holds it is gone by the time the thread
    // is read.
    const auto destroyedOn = listener->destroyedOn;
    std::weak_ptr<Listener> watch = listener;
    bus.subscribe(listener);

    std::promise<void> entered, released;
    // Shared because the hook is stored in a std::function, whose target must be copyable, and a
    // plain future is not.
    auto ownerGone = released.get_future().share();
    listener->onEvent = [&entered, ownerGone] {
        entered.set_value();
        // Bounded: a fault must fail the test, not hang it.
        ownerGone.wait_for(std::chrono::seconds(20));
    };
    std::thread sync([&] { bus.publish(account); });
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    listener.reset();  // the owner lets go while the handler runs
    released.set_value();
    sync.join();

    EXPECT_FALSE(watch.expired()) << "let go of on the publishing thread";
    // The bus's hold was handed to the scheduler when the delivery ended; running that post drops
    // it here, on the test's thread.
    mainThread.runPending();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(*destroyedOn, std::this_thread::get_id());
}

TEST(EventBus, OnTheMainThreadHoldsAreLetGoOfAtOnce) {
    test::ManualScheduler mainThread;
    CloudEventBus bus{mainThread};
    auto listener = std::make_shared<Listener>();
    std::weak_ptr<Listener> watch = listener;
    bus.subscribe(listener);
    // The owner lets go inside the handler, so the bus's hold is what keeps the listener, and the
    // hook now running, alive until the call returns. Captured by reference, the pointer makes no
    // cycle.
    listener->onEvent = [&] { listener.reset(); };
    bus.publish(account);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(mainThread.pendingPosts(), 0u);
}

}  // namespace
}  // namespace morlane
