/*
 * Checks how a NotificationCenter carries posts to observers by typed key. A post on the main
 * thread runs the observers before it returns; one from another thread waits in the scheduler
 * until the main thread runs it. ManualScheduler makes that wait visible, since nothing queued
 * runs before runPending. An observer lasts as long as the handle that observe returned, so the
 * tests hold on to the handles they need.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/NotificationCenter.h"
#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

using test::ManualScheduler;

constexpr Notification<std::int64_t> sizeChanges{"TestSizeChanges"};
constexpr Notification<std::string> linkArrived{"TestLinkArrived"};
constexpr Notification<> somethingChanged{"TestSomethingChanged"};

// A key fixes what its posts carry and what its observers take: a wrong
// object, a missing one or an observer of another type does not compile.
template <class Key, class... Object>
concept Postable = requires(NotificationCenter& center, const Key& key, Object... object) {
    center.post(key, object...);
};
template <class Key, class Observer>
concept Observable = requires(NotificationCenter& center, const Key& key, Observer observer) {
    center.observe(key, observer);
};
// An int is accepted because it converts to the key's std::int64_t; a string does not.
static_assert(Postable<Notification<std::int64_t>, int>);
static_assert(!Postable<Notification<std::int64_t>, std::string>);
static_assert(!Postable<Notification<std::int64_t>>);
static_assert(!Postable<Notification<>, int>);
static_assert(Postable<Notification<>>);
static_assert(Observable<Notification<std::string>, void (*)(const std::string&)>);
static_assert(!Observable<Notification<std::string>, void (*)(const std::int64_t&)>);
static_assert(!Observable<Notification<>, void (*)(const std::string&)>);

// The scheduler is declared before the center that is built on it, so it is constructed first and
// destroyed last.
struct NotificationCenterTest : ::testing::Test {
    ManualScheduler scheduler;
    NotificationCenter center{scheduler};
    std::vector<std::string> log;
};

TEST_F(NotificationCenterTest, PostOnTheMainThreadReachesObserversOfThatKeyAtOnce) {
    auto sizes = center.observe(sizeChanges, [&](const std::int64_t& size) {
        log.push_back("size=" + std::to_string(size));
    });
    auto links = center.observe(linkArrived,
                                [&](const std::string& link) { log.push_back("link=" + link); });
    auto changes = center.observe(somethingChanged, [&] { log.push_back("changed"); });
    center.post(sizeChanges, 15);
    EXPECT_EQ(log, (std::vector<std::string>{"size=15"}));
    center.post(linkArrived, "morlane-oauth://x");
    center.post(somethingChanged);
    EXPECT_EQ(log, (std::vector<std::string>{"size=15", "link=morlane-oauth://x", "changed"}));
}

TEST_F(NotificationCenterTest, PostFromAnotherThreadIsDeliveredOnTheMainThreadWithItsObject) {
    // Set only inside the observer, so false after the join also shows that the worker did not
    // deliver the post itself.
    bool onMain = false;
    std::string received;
    auto observer = center.observe(linkArrived, [&](const std::string& link) {
        onMain = scheduler.isMainThread();
        received = link;
    });
    std::thread worker([&] {
        std::string link = "morlane-oauth://from-a-worker";
        center.post(linkArrived, link);
        link.clear();  // the post holds its own copy
    });
    // Once joined, the worker has queued its post and cleared its string, so what arrives later
    // can only come from the copy.
    worker.join();
    EXPECT_FALSE(onMain);
    scheduler.runPending();
    EXPECT_TRUE(onMain);
    EXPECT_EQ(received, "morlane-oauth://from-a-worker");
}

TEST_F(NotificationCenterTest, DroppedObserverIsNotCalled) {
    {
        auto observer = center.observe(somethingChanged, [&] { log.push_back("x"); });
    }
    center.post(somethingChanged);
    EXPECT_TRUE(log.empty());
}

TEST_F(NotificationCenterTest, ObserverRemovedByAnEarlierObserverIsSkipped) {
    // Declared before the first observer, whose lambda refers to it, and filled once that observer
    // is registered. The order matters: "first" must run before "second" to cancel it within the
    // same post.
    Cancellable second;
    auto first = center.observe(somethingChanged, [&] {
        log.push_back("first");
        second.cancel();
    });
    second = center.observe(somethingChanged, [&] { log.push_back("second"); });
    center.post(somethingChanged);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST(NotificationCenterLifetime, PostPendingWhenTheCentreGoesIsDropped) {
    ManualScheduler scheduler;
    int calls = 0;
    // Lives outside the block so that the handle outlasts the center it came from.
    Cancellable observer;
    {
        NotificationCenter center(scheduler);
        observer = center.observe(somethingChanged, [&] { ++calls; });
        std::thread worker([&] { center.post(somethingChanged); });
        // Joining inside the block makes sure the post is queued before the center is destroyed.
        worker.join();
    }
    scheduler.runPending();
    // Cancelling must still work when the center is already gone.
    observer.cancel();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace morlane
