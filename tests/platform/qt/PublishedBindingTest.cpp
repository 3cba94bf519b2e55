/*
 * Checks how values of a Published reach a handler bound with bindPublished: through the Qt event
 * loop, once the publishing call has returned, and only while the owner and the link still exist.
 * The tests bind, change the value and turn the loop by hand, so they decide what is still queued
 * when something is destroyed.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/PublishedBinding.h"

namespace morlane {
namespace {

// Several passes, so that an event posted while one pass runs still gets its turn in a later one.
void runPendingEvents() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(PublishedBinding, ValuesArriveATurnLaterInPublicationOrder) {
    Published<int> value(1);
    QObject owner;
    std::vector<int> seen;
    std::vector<int> storedWhenSeen;
    bindPublished(value, &owner, [&](int v) {
        seen.push_back(v);
        storedWhenSeen.push_back(value.value());
    });
    // Binding already queued the initial 1, so two sets make three deliveries.
    value.set(2);
    value.set(3);
    EXPECT_TRUE(seen.empty()) << "nothing arrives inside subscribe or set";
    runPendingEvents();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    // By the time a value arrives the publisher's own step has finished, so
    // the stored value is already the newest.
    EXPECT_EQ(storedWhenSeen, (std::vector<int>{3, 3, 3}));
}

TEST(PublishedBinding, EachValueIsACopyTakenWhenPublished) {
    Published<std::vector<std::string>> list;
    QObject owner;
    std::vector<std::vector<std::string>> seen;
    bindPublished(list, &owner, [&](const std::vector<std::string>& v) { seen.push_back(v); });
    list.update([](auto& l) { l.push_back("a"); });
    list.update([](auto& l) { l.push_back("b"); });
    runPendingEvents();
    // The empty list from binding counts as the first. Were the list read only at delivery, all
    // three would show a and b.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{}));
    EXPECT_EQ(seen[1], (std::vector<std::string>{"a"}));
    EXPECT_EQ(seen[2], (std::vector<std::string>{"a", "b"}));
}

TEST(PublishedBinding, NothingArrivesOnceTheOwnerIsGone) {
    Published<int> value(1);
    int calls = 0;
    auto owner = std::make_unique<QObject>();
    bindPublished(value, owner.get(), [&](int) { ++calls; });
    runPendingEvents();
    ASSERT_EQ(calls, 1);
    // A value on its way when the owner goes is dropped with it, and the
    // subscription is gone too.
    value.set(2);
    owner.reset();
    EXPECT_EQ(value.subscriberCount(), 0u);
    value.set(3);
    runPendingEvents();
    EXPECT_EQ(calls, 1);
}

TEST(PublishedBinding, DeletingTheLinkEndsTheSubscriptionEarly) {
    Published<int> value(1);
    QObject owner;
    std::vector<int> seen;
    auto* link = bindPublished(value, &owner, [&](int v) { seen.push_back(v); });
    value.set(2);
    // Both 1 and 2 are still queued here, so deleting the link has to drop them as well as keep 3
    // out.
    delete link;
    value.set(3);
    runPendingEvents();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(value.subscriberCount(), 0u);
}

TEST(PublishedBinding, APublishedValueGoneFirstLeavesTheOwnerUnharmed) {
    QObject owner;
    int calls = 0;
    {
        Published<int> shortLived(7);
        bindPublished(shortLived, &owner, [&](int) { ++calls; });
    }
    // The 7 was queued at binding and its publisher is already destroyed, so the delivery cannot
    // read from it.
    runPendingEvents();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace morlane
