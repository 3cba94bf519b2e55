/*
 * Exercises a queue that runs asynchronous blocks up to a limit, on a scheduler whose turns the
 * test plays by hand. A test adds blocks, calls runPending so that the queue can start them, and
 * ends work by calling finish() on the operation a block was handed, directly or through Ledger.
 * Another runPending lets the queue react before counts and the order of starts are read. The
 * scheduler is built before the queue that receives it, so it is destroyed after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/OperationQueue.h"
#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

using test::ManualScheduler;

// Operations whose work the test ends by hand, with a record of which ran,
// in what order, and how many ran at once at most.
class Ledger {
public:
    explicit Ledger(OperationQueue& queue) : queue_(queue) {}

    std::shared_ptr<AsyncBlockOperation> add(const std::string& name) {
        // The block keeps this, so the ledger must stay alive and in place while the queue can
        // still start blocks. It returns without calling finish(), which leaves the operation
        // executing until the test ends it.
        auto operation = queue_.addOperation([this, name](AsyncBlockOperation& self) {
            started.push_back(name);
            running_[name] = &self;
            peak = std::max(peak, running_.size());
        });
        operations[name] = operation;
        return operation;
    }

    // Ends the work of a running operation.
    void finish(const std::string& name) {
        // at() throws for a name that is not running, such as one still waiting or already ended.
        auto* operation = running_.at(name);
        // The entry goes first, so a block started in answer to finish() would not be counted
        // together with the one that has just ended and push peak past the limit.
        running_.erase(name);
        operation->finish();
    }

    std::vector<std::string> started;
    std::size_t peak = 0;
    std::map<std::string, std::shared_ptr<AsyncBlockOperation>> operations;

private:
    OperationQueue& queue_;
    // Plain pointers suffice because operations shares ownership of what was added, as long as a
    // name is not used twice.
    std::map<std::string, AsyncBlockOperation*> running_;
};

TEST(OperationQueue, KeepsTheLimitFullInOrderUntilTheListEnds) {
    ManualScheduler scheduler;
    OperationQueue queue(scheduler, 5);
    Ledger ledger(queue);
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) ledger.add(name);
    EXPECT_TRUE(ledger.started.empty()) << "nothing starts during the call that adds it";

    scheduler.runPending();
    EXPECT_EQ(ledger.started, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(queue.runningOperationCount(), 5u);
    // Five running and two waiting: the count takes in both.
    EXPECT_EQ(queue.operationCount(), 7u);

    // Any one that finishes makes room for the next in line.
    ledger.finish("c");
    scheduler.runPending();
    EXPECT_EQ(ledger.started.back(), "f");
    ledger.finish("a");
    scheduler.runPending();
    EXPECT_EQ(ledger.started.back(), "g");
    // With c and a gone, these five hold the places.
    for (const char* name : {"b", "d", "e", "f", "g"}) ledger.finish(name);
    scheduler.runPending();

    EXPECT_EQ(ledger.peak, 5u);
    EXPECT_EQ(queue.operationCount(), 0u);
    for (const auto& [name, operation] : ledger.operations) EXPECT_TRUE(operation->isFinished());
}

TEST(OperationQueue, ACancelledWaitingOperationNeverRunsAndTakesNoPlace) {
    ManualScheduler scheduler;
    OperationQueue queue(scheduler, 1);
    Ledger ledger(queue);
    ledger.add("a");
    auto b = ledger.add("b");
    ledger.add("c");
    scheduler.runPending();

    b->cancel();
    scheduler.runPending();
    EXPECT_TRUE(b->isFinished()) << "whoever waits on it learns that it is over";
    EXPECT_FALSE(b->isExecuting());
    // a is running and c waits; b no longer counts.
    EXPECT_EQ(queue.operationCount(), 2u);

    ledger.finish("a");
    scheduler.runPending();
    EXPECT_EQ(ledger.started, (std::vector<std::string>{"a", "c"}));
    ledger.finish("c");
}

TEST(OperationQueue, ACancelledRunningOperationStillDeliversWhenItsWorkEnds) {
    ManualScheduler scheduler;
    OperationQueue queue(scheduler, 1);
    std::vector<std::string> delivered;
    AsyncBlockOperation* running = nullptr;
    queue.addOperation([&](AsyncBlockOperation& self) { running = &self; });
    queue.addOperation([&](AsyncBlockOperation& self) {
        delivered.push_back("second");
        self.finish();
    });
    scheduler.runPending();
    ASSERT_NE(running, nullptr);

    queue.cancelAllOperations();
    scheduler.runPending();
    EXPECT_TRUE(running->isCancelled());
    EXPECT_TRUE(running->isExecuting()) << "a cancel does not cut the work short";
    EXPECT_EQ(queue.operationCount(), 1u) << "the waiting one left without running";

    // The work sees the cancel, delivers what it has and ends.
    if (running->isCancelled()) delivered.push_back("first, cancelled");
    // The test holds no shared_ptr to this operation, so running must not be used once the queue
    // has let go of it.
    running->finish();
    scheduler.runPending();
    EXPECT_EQ(delivered, (std::vector<std::string>{"first, cancelled"}));
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, WorkThatEndsAtOnceLetsTheNextStartAtTheNextTurn) {
    ManualScheduler scheduler;
    OperationQueue queue(scheduler, 1);
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
        queue.addOperation([&order, i](AsyncBlockOperation& self) {
            order.push_back(i);
            self.finish();
        });
    }
    // One runPending carries all four through a limit of one, since each block ends its own
    // operation before it returns and so frees the place for the next.
    scheduler.runPending();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, WorkEndedOnAnotherThreadStartsTheNextOnTheMainThread) {
    ManualScheduler scheduler;
    OperationQueue queue(scheduler, 1);
    std::vector<bool> onMainThread;
    std::thread worker;
    queue.addOperation([&](AsyncBlockOperation& self) {
        onMainThread.push_back(scheduler.isMainThread());
        worker = std::thread([&self] { self.finish(); });
    });
    queue.addOperation([&](AsyncBlockOperation& self) {
        onMainThread.push_back(scheduler.isMainThread());
        self.finish();
    });
    scheduler.runPending();
    // The first block must have run by now, because joining a thread that was never started
    // throws. After the join finish() has been called, so the next runPending can start the second
    // block if the previous one did not.
    worker.join();
    scheduler.runPending();
    EXPECT_EQ(onMainThread, (std::vector<bool>{true, true}));
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, WhenTheQueueGoesWaitingOnesNeverRunAndRunningOnesEndByThemselves) {
    ManualScheduler scheduler;
    // Held by pointer so that the test can destroy the queue halfway through.
    auto queue = std::make_unique<OperationQueue>(scheduler, 1);
    std::vector<std::string> started;
    std::shared_ptr<AsyncBlockOperation> keep;
    AsyncBlockOperation* running = nullptr;
    queue->addOperation([&](AsyncBlockOperation& self) {
        started.push_back("first");
        running = &self;
    });
    auto waiting = queue->addOperation([&](AsyncBlockOperation&) { started.push_back("second"); });
    scheduler.runPending();

    queue.reset();
    // No runPending comes in between: the waiting operation must be settled by the time the
    // queue's destructor returns.
    EXPECT_TRUE(waiting->isCancelled());
    EXPECT_TRUE(waiting->isFinished());
    ASSERT_NE(running, nullptr);
    running->finish();  // kept alive until its work ended it
    scheduler.runPending();
    EXPECT_EQ(started, (std::vector<std::string>{"first"}));
}

}  // namespace
}  // namespace morlane
