#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Published.h"

namespace morlane {
namespace {

TEST(Published, NewSubscriberGetsTheCurrentValueAtOnce) {
    Published<int> number(7);
    std::vector<int> seen;
    auto handle = number.subscribe([&](int v) { seen.push_back(v); });
    EXPECT_EQ(seen, (std::vector<int>{7}));
    number.set(8);
    EXPECT_EQ(seen, (std::vector<int>{7, 8}));
}

TEST(Published, SubscribersRunBeforeTheValueIsStored) {
    Published<std::string> text("old");
    std::vector<std::string> storedDuringNotify;
    auto handle =
        text.subscribe([&](const std::string&) { storedDuringNotify.push_back(text.value()); });
    text.set("new");
    EXPECT_EQ(storedDuringNotify, (std::vector<std::string>{"old", "old"}));
    EXPECT_EQ(text.value(), "new");
}

TEST(Published, DroppedHandleUnsubscribes) {
    Published<int> number;
    int calls = 0;
    {
        auto handle = number.subscribe([&](int) { ++calls; });
        number.set(1);
    }
    number.set(2);
    EXPECT_EQ(calls, 2);  // the initial value and 1
    EXPECT_EQ(number.subscriberCount(), 0u);
}

TEST(Published, HandleOutlivingThePublishedValueIsHarmless) {
    Cancellable handle;
    {
        Published<int> number;
        handle = number.subscribe([](int) {});
    }
    handle.cancel();
    EXPECT_FALSE(handle.isActive());
}

TEST(Published, SubscriberRemovedDuringNotificationIsSkipped) {
    Published<int> number;
    std::vector<std::string> log;
    Cancellable second;
    auto first = number.subscribe([&](int v) {
        log.push_back("first " + std::to_string(v));
        if (v == 1) second.cancel();
    });
    second = number.subscribe([&](int v) { log.push_back("second " + std::to_string(v)); });
    number.set(1);
    EXPECT_EQ(log, (std::vector<std::string>{"first 0", "second 0", "first 1"}));
}

TEST(Published, SubscriberAddedDuringNotificationStartsFromTheOldValue) {
    Published<int> number;
    std::vector<int> late;
    Cancellable lateHandle;
    auto first = number.subscribe([&](int v) {
        if (v == 5) lateHandle = number.subscribe([&](int w) { late.push_back(w); });
    });
    number.set(5);
    // The newcomer sees the value stored when it joined, not the one in flight.
    EXPECT_EQ(late, (std::vector<int>{0}));
    number.set(6);
    EXPECT_EQ(late, (std::vector<int>{0, 6}));
}

TEST(Published, UpdateChangesACopyAndPublishesIt) {
    Published<std::vector<int>> list;
    std::vector<std::size_t> sizes;
    auto handle = list.subscribe([&](const std::vector<int>& v) { sizes.push_back(v.size()); });
    list.update([](std::vector<int>& v) { v.push_back(4); });
    EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(list.value(), (std::vector<int>{4}));
}

}  // namespace
}  // namespace morlane
