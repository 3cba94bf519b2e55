/*
 * Checks how hot key actions get from publish to the subscribers. Delivery happens inside publish,
 * on the calling thread: the recorders are filled although the manual scheduler has not been run.
 * The bus does not keep its subscribers alive, so releasing one ends its subscription. Handlers
 * may subscribe, publish again or wait for another thread, which rules out holding a lock while
 * they run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "shell/core/HotKeyBus.h"
#include "shell/core/HotKeyNames.h"
#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

class Recorder : public HotKeySubscriber {
public:
    void handleHotKeyAction(HotKeyAction action) override {
        // Recorded before the callback, so an action published from within it comes after the one
        // that caused it.
        seen.push_back(action);
        if (onAction) onAction(action);
    }
    std::vector<HotKeyAction> seen;
    std::function<void(HotKeyAction)> onAction;
};

// A panel-like listener that handles only the panel's codes.
class PanelListener : public HotKeySubscriber {
public:
    void handleHotKeyAction(HotKeyAction action) override {
        // Relies on the order of the codes: showPanel is 0 and togglePanel is 2, so the page
        // actions compare greater. A new panel action numbered after togglePanel would be ignored
        // here.
        if (action <= HotKeyAction::togglePanel) handled.push_back(action);
    }
    std::vector<HotKeyAction> handled;
};

struct BusCase {
    // Becomes part of the test's name, so it may hold only characters that GoogleTest accepts
    // there, with no spaces, and must be unique in the table.
    const char* name;
    // Acts on the bus with two recorders, `a` kept, `b` given up when asked.
    std::function<void(HotKeyBus&, std::shared_ptr<Recorder>&, std::shared_ptr<Recorder>&)> act;
    std::size_t aCalls;
    std::size_t subscribersAfter;
};

class HotKeyBusCases : public testing::TestWithParam<BusCase> {};

TEST_P(HotKeyBusCases, DeliversAsTheSubscriptionsStand) {
    test::ManualScheduler mainThread;
    HotKeyBus bus{mainThread};
    auto a = std::make_shared<Recorder>();
    auto b = std::make_shared<Recorder>();
    // Changes the subscriptions only; the single publish that follows is what aCalls counts.
    GetParam().act(bus, a, b);
    bus.publish(HotKeyAction::togglePanel);
    EXPECT_EQ(a->seen.size(), GetParam().aCalls);
    EXPECT_EQ(bus.subscriberCount(), GetParam().subscribersAfter);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, HotKeyBusCases,
    testing::Values(BusCase{"SubscribedTwiceCalledOnce",
                            [](HotKeyBus& bus, auto& a, auto&) {
                                bus.subscribe(a);
                                // A second entry for the same object would deliver the action
                                // twice and make both expected numbers 2.
                                bus.subscribe(a);
                            },
                            1, 1},
                    BusCase{"ReleasedSubscriberIsNotCalledAndIsDropped",
                            [](HotKeyBus& bus, auto& a, auto& b) {
                                bus.subscribe(a);
                                bus.subscribe(b);
                                // The pointer comes by reference, so this drops the test's own and
                                // only strong one, and the recorder is destroyed.
                                b.reset();
                                bus.subscribe(a);  // the next subscribe prunes b's entry
                            },
                            1, 1},
                    BusCase{"LastOneUnsubscribedLeavesNothing",
                            [](HotKeyBus& bus, auto& a, auto&) {
                                bus.subscribe(a);
                                bus.unsubscribe(a.get());
                            },
                            0, 0},
                    BusCase{"UnsubscribingAStrangerChangesNothing",
                            [](HotKeyBus& bus, auto& a, auto& b) {
                                bus.subscribe(a);
                                bus.unsubscribe(b.get());
                            },
                            1, 1},
                    BusCase{"NobodyListening", [](HotKeyBus&, auto&, auto&) {}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HotKeyBus, ACodeNoSubscriberHandlesIsDroppedSilently) {
    test::ManualScheduler mainThread;
    HotKeyBus bus{mainThread};
    auto panel = std::make_shared<PanelListener>();
    bus.subscribe(panel);
    bus.publish(HotKeyAction::nextPage);
    // A handled action after the ignored one shows that the listener was reachable all along.
    bus.publish(HotKeyAction::hidePanel);
    EXPECT_EQ(panel->handled, std::vector<HotKeyAction>{HotKeyAction::hidePanel});
}

TEST(HotKeyBus, AHandlerThatWaitsForAnotherThreadsPublishIsNotDeadlocked) {
    test::ManualScheduler mainThread;
    HotKeyBus bus{mainThread};
    auto listener = std::make_shared<Recorder>();
    std::promise<void> otherDone;
    std::future<void> otherFinished = otherDone.get_future();
    std::thread other;
    // A start value that wait_for cannot give for a promise's future, so it would show that the
    // handler never got to wait.
    std::future_status waited = std::future_status::deferred;
    listener->onAction = [&](HotKeyAction action) {
        // The other thread's publish reaches this same handler with showPanel. It has to return at
        // once, or each delivery would start a further thread.
        if (action != HotKeyAction::hidePanel) return;
        other = std::thread([&] {
            bus.publish(HotKeyAction::showPanel);
            otherDone.set_value();
        });
        // If the bus held a lock during delivery, the other thread would be stuck until this
        // handler returned. The time limit turns that deadlock into a failed check: the wait gives
        // up, the lock goes and the join below still succeeds.
        waited = otherFinished.wait_for(std::chrono::seconds(10));
    };
    bus.subscribe(listener);
    bus.publish(HotKeyAction::hidePanel);
    // Joining first makes it sound to read `seen` without a lock: the first entry was added before
    // the thread started, and the second is complete by now.
    other.join();
    EXPECT_EQ(waited, std::future_status::ready);
    EXPECT_EQ(listener->seen,
              (std::vector<HotKeyAction>{HotKeyAction::hidePanel, HotKeyAction::showPanel}));
    // Runs whatever the bus may have left on the scheduler while the bus and the listener still
    // exist.
    mainThread.runPending();
}

TEST(HotKeyBus, AHandlerMaySubscribeAndPublishInTurn) {
    test::ManualScheduler mainThread;
    HotKeyBus bus{mainThread};
    auto first = std::make_shared<Recorder>();
    auto late = std::make_shared<Recorder>();
    first->onAction = [&](HotKeyAction action) {
        if (action != HotKeyAction::newPage) return;
        // `late` joins while newPage is being delivered. It misses that action, since delivery
        // goes to those subscribed when publish began, but it gets the nested nextPage.
        bus.subscribe(late);
        bus.publish(HotKeyAction::nextPage);
    };
    bus.subscribe(first);
    bus.publish(HotKeyAction::newPage);
    EXPECT_EQ(first->seen,
              (std::vector<HotKeyAction>{HotKeyAction::newPage, HotKeyAction::nextPage}));
    EXPECT_EQ(late->seen, std::vector<HotKeyAction>{HotKeyAction::nextPage});
}

TEST(HotKeySubscription, DeliversUntilItIsDestroyed) {
    test::ManualScheduler mainThread;
    HotKeyBus bus{mainThread};
    std::vector<HotKeyAction> seen;
    {
        HotKeySubscription subscription(bus, [&](HotKeyAction a) { seen.push_back(a); });
        bus.publish(HotKeyAction::showPanel);
    }
    bus.publish(HotKeyAction::hidePanel);
    EXPECT_EQ(seen, std::vector<HotKeyAction>{HotKeyAction::showPanel});
    // The destructor removes the entry itself; no further subscribe is needed to prune it.
    EXPECT_EQ(bus.subscriberCount(), 0u);
}

TEST(HotKeyAction, TravelsAsOneByte) {
    struct Row {
        std::uint8_t raw;
        std::optional<HotKeyAction> action;
    };
    // The valid codes end at 5. 6 is the first one refused and 255 is the largest a byte can hold,
    // and both give no action rather than an enum value without a name.
    const Row rows[] = {{0, HotKeyAction::showPanel},
                        {2, HotKeyAction::togglePanel},
                        {5, HotKeyAction::newPage},
                        {6, std::nullopt},
                        {255, std::nullopt}};
    static_assert(sizeof(HotKeyAction) == 1);
    for (const auto& row : rows)
        EXPECT_EQ(hotKeyActionFromRaw(row.raw), row.action) << int(row.raw);
}

TEST(HotKeyNames, EveryPageAndPanelShortcutHasItsOwnKeys) {
    // Starting the inner loop at i + 1 compares each pair once and no entry with itself.
    for (std::size_t i = 0; i < kHotKeyNames.size(); ++i)
        for (std::size_t j = i + 1; j < kHotKeyNames.size(); ++j) {
            EXPECT_NE(kHotKeyNames[i].defaultKeys, kHotKeyNames[j].defaultKeys);
            EXPECT_NE(kHotKeyNames[i].action, kHotKeyNames[j].action);
        }
}

}  // namespace
}  // namespace morlane
