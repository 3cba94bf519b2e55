/*
 * Checks how operations built from closures move between executing and finished, and what their
 * observers are told on the way. The plain operation's work ends it by calling `finish`. The
 * throwing one hands its work a task and a completion, and an error given to that completion
 * reaches an error closure through the scheduler. Queued work moves on when a test calls `advance`
 * or `runPending`, so the state can be checked between two steps. `ThrowScene` keeps the
 * completion, which lets a test end the work at a moment it chooses.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/AsyncBlockOperation.h"
#include "foundation/AsyncThrowBlockOperation.h"
#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

using test::ManualScheduler;
using Notice = AsyncOperation::Notice;

// The notices an operation sends, as "will isExecuting" and "did isFinished".
class NoticeLog {
public:
    // The observer captures `this`, so a log has to stay at the address where it was built while
    // its operation can still send notices.
    explicit NoticeLog(AsyncOperation& operation)
        : handle_(operation.observe([this](std::string_view key, Notice notice) {
              entries.push_back((notice == Notice::willChange ? "will " : "did ") +
                                std::string(key));
          })) {}

    std::vector<std::string> entries;

private:
    // Declared after `entries`, so the vector exists before `observe` can call back and is
    // destroyed after the handle.
    Cancellable handle_;
};

TEST(AsyncBlockOperation, RunsFromStartToTheFinishItsWorkSets) {
    ManualScheduler scheduler;
    Cancellable later;
    auto operation = AsyncBlockOperation::make([&](AsyncBlockOperation& self) {
        // Work that ends after `main` has returned.
        later = scheduler.after(1, [&self] { self.finish(); });
    });
    NoticeLog log(*operation);
    EXPECT_TRUE(operation->isAsynchronous());
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_FALSE(operation->isFinished());

    operation->start();
    EXPECT_TRUE(operation->isExecuting());
    EXPECT_FALSE(operation->isFinished());
    // `isFinished` is false before and after the start and is still announced, so a write sends
    // its notices even when the value stays the same.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"will isFinished", "did isFinished",
                                                     "will isExecuting", "did isExecuting"}));

    log.entries.clear();
    scheduler.advance(1);
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_TRUE(operation->isFinished());
    // Executing falls before finished rises, so an observer told that the operation is finished no
    // longer finds it executing.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"will isExecuting", "did isExecuting",
                                                     "will isFinished", "did isFinished"}));
}

TEST(AsyncBlockOperation, CancelledBeforeStartItFinishesWithoutItsClosure) {
    int runs = 0;
    auto operation = AsyncBlockOperation::make([&](AsyncBlockOperation&) { ++runs; });
    operation->cancel();
    operation->start();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_TRUE(operation->isFinished());
}

TEST(AsyncBlockOperation, CancelledAfterStartButBeforeItsWorkItStillFinishes) {
    int runs = 0;
    auto operation = AsyncBlockOperation::make([&](AsyncBlockOperation&) { ++runs; });
    // The cancel lands right after `start` has set executing, before `main`.
    auto handle = operation->observe([&](std::string_view key, Notice notice) {
        // `isExecuting` changes twice, up and down. Asking for the current value picks the rise,
        // so the cancel comes once and not again while the operation ends.
        if (key == "isExecuting" && notice == Notice::didChange && operation->isExecuting())
            operation->cancel();
    });
    operation->start();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_TRUE(operation->isFinished()) << "a queue would otherwise keep it for ever";
}

TEST(AsyncOperation, ObserversStopWithTheirHandle) {
    auto operation = AsyncBlockOperation::make([](AsyncBlockOperation& self) { self.finish(); });
    int notices = 0;
    auto handle = operation->observe([&](std::string_view, Notice) { ++notices; });
    // Writes the flag directly, without `start`, so the closure that calls `finish` does not run
    // and add notices of its own.
    operation->setExecuting(true);
    EXPECT_EQ(notices, 2) << "one will-change and one did-change per write";
    handle.cancel();
    operation->setFinished(true);
    EXPECT_EQ(notices, 2);
}

// An AsyncThrowBlockOperation whose work the test ends by hand.
struct ThrowScene {
    ManualScheduler scheduler;
    Task seenTask;
    TaskCompletion done;
    int runs = 0;
    std::vector<std::string> errors;
    // Declared last because both closures capture `this` and use the members above, which are
    // built before the operation and destroyed after it. The captured pointer also means that a
    // scene must not be copied or moved.
    std::shared_ptr<AsyncThrowBlockOperation> operation = AsyncThrowBlockOperation::make(
        scheduler,
        [this](AsyncThrowBlockOperation&, const Task& task, TaskCompletion completion) {
            ++runs;
            // This copy shares its state with the operation's task: a later `cancel` on the
            // operation shows up in `seenTask`.
            seenTask = task;
            done = std::move(completion);
        },
        [this](AsyncThrowBlockOperation& self, std::exception_ptr error) {
            EXPECT_EQ(&self, operation.get());
            EXPECT_TRUE(scheduler.isMainThread());
            try {
                // An `exception_ptr` gives up its message only by being thrown again, hence the
                // rethrow and catch at once.
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                errors.push_back(e.what());
            }
        });
};

TEST(AsyncThrowBlockOperation, AFailureReachesTheErrorClosureOnTheMainThread) {
    ThrowScene scene;
    scene.operation->start();
    scene.scheduler.runPending();
    // An assertion and not an expectation, since `done` is set only once the work has run and is
    // called next.
    ASSERT_EQ(scene.runs, 1);
    scene.done(std::make_exception_ptr(std::runtime_error("upload failed")));
    // The completion does not call the error closure itself; the error waits for the next
    // `runPending`.
    EXPECT_TRUE(scene.errors.empty());
    scene.scheduler.runPending();
    EXPECT_EQ(scene.errors, (std::vector<std::string>{"upload failed"}));
    EXPECT_TRUE(scene.operation->isExecuting()) << "ending it is the closure's business";
}

TEST(AsyncThrowBlockOperation, CancellingItWhileExecutingCancelsItsTask) {
    ThrowScene scene;
    scene.operation->start();
    scene.scheduler.runPending();
    ASSERT_TRUE(scene.seenTask.isValid());
    EXPECT_FALSE(scene.seenTask.isCancelled());

    scene.operation->cancel();
    EXPECT_TRUE(scene.seenTask.isCancelled());
    // The work gives up with an error; nothing else would end the operation.
    scene.done(std::make_exception_ptr(std::runtime_error("cancelled")));
    scene.scheduler.runPending();
    EXPECT_EQ(scene.errors, (std::vector<std::string>{"cancelled"}));
    // The error closure does not end the operation here either. After a cancel the operation
    // finishes by itself once the work has reported its error, unlike the failure without a
    // cancel, which leaves it executing.
    EXPECT_TRUE(scene.operation->isFinished());
    EXPECT_FALSE(scene.operation->isExecuting());
}

TEST(AsyncThrowBlockOperation, CancellingItBeforeItRunsOnlyMarksIt) {
    ThrowScene scene;
    scene.operation->cancel();
    EXPECT_TRUE(scene.operation->isCancelled());
    // A cancel alone does not finish an operation that has not started. It takes `start` to do so,
    // and the work is skipped.
    EXPECT_FALSE(scene.operation->isFinished());
    scene.operation->start();
    scene.scheduler.runPending();
    EXPECT_EQ(scene.runs, 0);
    EXPECT_TRUE(scene.operation->isFinished());
}

TEST(AsyncThrowBlockOperation, AnErrorAfterTheOperationIsGoneIsDropped) {
    ThrowScene scene;
    scene.operation->start();
    scene.scheduler.runPending();
    // Drops the scene's shared pointer while `done` is still held. No error arrives afterwards, so
    // a held completion does not keep the operation alive.
    scene.operation.reset();
    scene.done(std::make_exception_ptr(std::runtime_error("too late")));
    scene.scheduler.runPending();
    EXPECT_TRUE(scene.errors.empty());
}

}  // namespace
}  // namespace morlane
