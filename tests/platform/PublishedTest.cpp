#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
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

    // A change that finds nothing to do says so, and nothing is published.
    const auto eraseFive = [](std::vector<int>& v) { return std::erase(v, 5) > 0; };
    list.update(eraseFive);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 1}));
    list.update([](std::vector<int>& v) { v.push_back(5); });
    list.update(eraseFive);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 1, 2, 1}));
    EXPECT_EQ(list.value(), (std::vector<int>{4}));
}

}  // namespace
}  // namespace morlane

namespace morlane {
namespace {

// Sets made by subscribers while a value is being told: each waits for the
// round in progress, so every subscriber hears the values in the order they
// were set and the last set is the one stored.
TEST(PublishedNestedSet, TheLastSetWins) {
    struct Case {
        std::string name;
        std::function<void(Published<int>&, int)> reaction;  // run by the middle subscriber
        int set;
        int stored;
        std::vector<int> heard;  // by the first and by the last subscriber, after the initial 0
    };
    const std::vector<Case> cases = {
        {"clamp",
         [](Published<int>& p, int v) {
             if (v > 10) p.set(10);
         },
         42,
         10,
         {42, 10}},
        {"no change",
         [](Published<int>& p, int v) {
             if (v > 10) p.set(10);
         },
         7,
         7,
         {7}},
        {"two sets in one reaction",
         [](Published<int>& p, int v) {
             if (v != 42) return;
             p.set(1);
             p.set(2);
         },
         42,
         2,
         {42, 1, 2}},
        {"a chain of reactions",
         [](Published<int>& p, int v) {
             if (v > 0) p.set(v - 1);
         },
         3,
         0,
         {3, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Published<int> number;
        std::vector<int> first, last;
        std::vector<int> storedWhileTold;
        auto a = number.subscribe([&](int v) { first.push_back(v); });
        auto b = number.subscribe([&](int v) { c.reaction(number, v); });
        auto z = number.subscribe([&](int v) {
            last.push_back(v);
            storedWhileTold.push_back(number.value());
        });
        first.clear();
        last.clear();
        storedWhileTold.clear();

        number.set(c.set);
        EXPECT_EQ(number.value(), c.stored);
        EXPECT_EQ(first, c.heard);
        EXPECT_EQ(last, c.heard);
        // Each value is told before it is stored: the one stored meanwhile is
        // the value told in the round before.
        std::vector<int> before = {0};
        before.insert(before.end(), c.heard.begin(), c.heard.end() - 1);
        EXPECT_EQ(storedWhileTold, before);
        // A newcomer starts from what was stored last.
        int start = -1;
        auto late = number.subscribe([&](int v) { start = v; });
        EXPECT_EQ(start, c.stored);
    }
}

TEST(PublishedNestedSet, AnUpdateInsideASubscriberBuildsOnTheValueBeingTold) {
    Published<std::vector<std::string>> list;
    // Whoever sees a question appends its answer: the question must stay.
    auto answerer = list.subscribe([&](const std::vector<std::string>& v) {
        if (!v.empty() && v.back() == "question")
            list.update([](auto& l) { l.push_back("answer"); });
    });
    list.update([](auto& l) { l.push_back("question"); });
    EXPECT_EQ(list.value(), (std::vector<std::string>{"question", "answer"}));

    // Updates queued behind each other build on one another too.
    auto twice = list.subscribe([&](const std::vector<std::string>& v) {
        if (v.size() != 3) return;
        list.update([](auto& l) { l.push_back("x"); });
        list.update([](auto& l) { l.push_back("y"); });
    });
    list.update([](auto& l) { l.push_back("more"); });
    EXPECT_EQ(list.value(), (std::vector<std::string>{"question", "answer", "more", "x", "y"}));
}

TEST(PublishedNestedSet, ASubscriberThatThrowsLeavesTheValueUsable) {
    Published<int> number;
    bool fail = true;
    auto queuer = number.subscribe([&](int v) {
        if (v == 5) number.set(6);  // queued behind the round that fails
    });
    auto thrower = number.subscribe([&](int v) {
        if (v == 5 && fail) throw std::runtime_error("refused");
    });
    EXPECT_THROW(number.set(5), std::runtime_error);
    // Neither the failed value nor the set queued behind it is stored.
    EXPECT_EQ(number.value(), 0);
    fail = false;
    number.set(3);
    EXPECT_EQ(number.value(), 3);
}

}  // namespace
}  // namespace morlane
