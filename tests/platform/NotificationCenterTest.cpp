#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/NotificationCenter.h"
#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

using test::ManualScheduler;

struct NotificationCenterTest : ::testing::Test {
    ManualScheduler scheduler;
    NotificationCenter center{scheduler};
    std::vector<std::string> log;
};

TEST_F(NotificationCenterTest, PostOnTheMainThreadReachesObserversOfThatNameAtOnce) {
    auto fonts =
        center.addObserver("NotificationFontSizeSettingChanges", [&](const Notification& n) {
            log.push_back(n.name + "=" + std::to_string(std::any_cast<int>(n.object)));
        });
    auto server = center.addObserver("NotificationServerSettingChanges",
                                     [&](const Notification& n) { log.push_back(n.name); });
    center.post("NotificationFontSizeSettingChanges", 15);
    EXPECT_EQ(log, (std::vector<std::string>{"NotificationFontSizeSettingChanges=15"}));
}

TEST_F(NotificationCenterTest, PostFromAnotherThreadIsDeliveredOnTheMainThread) {
    bool onMain = false;
    auto observer = center.addObserver("NotificationDatabaseChanges", [&](const Notification&) {
        onMain = scheduler.isMainThread();
    });
    std::thread worker([&] { center.post("NotificationDatabaseChanges"); });
    worker.join();
    EXPECT_FALSE(onMain);
    scheduler.runPending();
    EXPECT_TRUE(onMain);
}

TEST_F(NotificationCenterTest, DroppedObserverIsNotCalled) {
    {
        auto observer =
            center.addObserver("OAuthCallBack", [&](const Notification&) { log.push_back("x"); });
    }
    center.post("OAuthCallBack");
    EXPECT_TRUE(log.empty());
}

TEST_F(NotificationCenterTest, ObserverRemovedByAnEarlierObserverIsSkipped) {
    Cancellable second;
    auto first = center.addObserver("NotificationpinChanges", [&](const Notification&) {
        log.push_back("first");
        second.cancel();
    });
    second = center.addObserver("NotificationpinChanges",
                                [&](const Notification&) { log.push_back("second"); });
    center.post("NotificationpinChanges");
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST(NotificationCenterLifetime, PostPendingWhenTheCentreGoesIsDropped) {
    ManualScheduler scheduler;
    int calls = 0;
    Cancellable observer;
    {
        NotificationCenter center(scheduler);
        observer = center.addObserver("NotificationDatabaseChanges",
                                      [&](const Notification&) { ++calls; });
        std::thread worker([&] { center.post("NotificationDatabaseChanges"); });
        worker.join();
    }
    scheduler.runPending();
    observer.cancel();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace morlane
