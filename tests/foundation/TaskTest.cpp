/*
 * Checks how runTask starts an operation, passes its failure to a handler and lets a cancel reach
 * it. The operation receives its Task and a completion; calling the completion with an error, or
 * throwing, leads to the handler, while nullptr means success and leaves the handler alone.
 * Neither the operation nor the handler runs inside the call that causes it, so the tests call
 * runPending between the steps and compare logs before and after.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Task.h"
#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

using test::ManualScheduler;

// Rethrowing is the way to look inside an exception_ptr. The pointer must not be null, and an
// exception that does not derive from std::exception passes on to the caller.
std::string messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::exception_ptr failure(const char* text) {
    return std::make_exception_ptr(std::runtime_error(text));
}

TEST(RunTask, FailuresReachTheHandlerOnceOnTheMainThreadAndSuccessNever) {
    struct Case {
        const char* name;
        TaskOperation operation;
        std::vector<std::string> expected;  // the errors the handler sees
    };
    const std::vector<Case> cases = {
        {"succeeds", [](const Task&, TaskCompletion done) { done(nullptr); }, {}},
        {"never ends", [](const Task&, TaskCompletion) {}, {}},
        {"fails", [](const Task&, TaskCompletion done) { done(failure("boom")); }, {"boom"}},
        {"throws",
         [](const Task&, TaskCompletion) { throw std::runtime_error("thrown"); },
         {"thrown"}},
        {"reports twice",
         [](const Task&, TaskCompletion done) {
             // The first report settles the task, so the second is dropped; the same holds for a
             // failure after a success.
             done(failure("first"));
             done(failure("second"));
         },
         {"first"}},
        {"succeeds, then fails",
         [](const Task&, TaskCompletion done) {
             done(nullptr);
             done(failure("late"));
         },
         {}},
        {"fails on another thread",
         [](const Task&, TaskCompletion done) {
             // The thread is joined here, so the report has been made before the operation
             // returns, yet the handler is still expected on the main thread.
             std::thread([done] { done(failure("elsewhere")); }).join();
         },
         {"elsewhere"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualScheduler scheduler;
        std::vector<std::string> seen;
        // Starts true so that cases without a handler call pass, and a single call on the wrong
        // thread turns it false for good.
        bool onMainThread = true;
        const Task task = runTask(scheduler, c.operation, [&](std::exception_ptr error) {
            onMainThread = onMainThread && scheduler.isMainThread();
            seen.push_back(messageOf(error));
        });
        EXPECT_TRUE(task.isValid());
        EXPECT_TRUE(seen.empty()) << "the caller never waits for the operation";
        scheduler.runPending();
        // Comparing whole lists checks the number of handler calls as well as their messages.
        EXPECT_EQ(seen, c.expected);
        EXPECT_TRUE(onMainThread);
    }
}

TEST(RunTask, TheOperationStartsAfterTheCallersWorkAndTheHandlerAfterTheReport) {
    ManualScheduler scheduler;
    std::vector<std::string> log;
    TaskCompletion finishLater;
    runTask(
        scheduler,
        [&](const Task&, TaskCompletion done) {
            log.push_back("operation");
            // Moved out so that the test can report long after the operation has returned.
            finishLater = std::move(done);
        },
        [&](std::exception_ptr) { log.push_back("handler"); });
    log.push_back("caller");
    scheduler.runPending();
    EXPECT_EQ(log, (std::vector<std::string>{"caller", "operation"}));

    finishLater(failure("x"));
    // Logged ahead of the handler, which shows that reporting queues the handler instead of
    // calling it.
    log.push_back("reported");
    scheduler.runPending();
    EXPECT_EQ(log, (std::vector<std::string>{"caller", "operation", "reported", "handler"}));
}

TEST(RunTask, CancellingReachesTheWorkWhichReportsAsUsual) {
    ManualScheduler scheduler;
    TaskCompletion finish;
    int stops = 0;
    std::vector<std::string> errors;
    const Task task = runTask(
        scheduler,
        [&](const Task& self, TaskCompletion done) {
            finish = done;
            // What a request registers so that a cancel stops the transfer.
            self.onCancel([&stops, done] {
                ++stops;
                // A cancel has no path of its own to the handler: the work reports it through the
                // same completion as any failure.
                done(failure("cancelled"));
            });
        },
        [&](std::exception_ptr error) { errors.push_back(messageOf(error)); });
    scheduler.runPending();
    EXPECT_FALSE(task.isCancelled());

    task.cancel();
    task.cancel();
    EXPECT_TRUE(task.isCancelled());
    // Read before runPending, so the registered handler ran inside cancel() itself, and the second
    // cancel did not run it again.
    EXPECT_EQ(stops, 1);
    scheduler.runPending();
    EXPECT_EQ(errors, (std::vector<std::string>{"cancelled"}));

    int late = 0;
    task.onCancel([&] { ++late; });
    EXPECT_EQ(late, 1) << "a handler added after the cancel runs at once";
}

TEST(RunTask, ATaskCancelledBeforeItRunsStillRunsAndSeesIt) {
    ManualScheduler scheduler;
    bool sawCancel = false;
    const Task task = runTask(
        scheduler,
        [&](const Task& self, TaskCompletion done) {
            sawCancel = self.isCancelled();
            done(nullptr);
        },
        [](std::exception_ptr) { FAIL() << "no failure"; });
    // The operation is still queued here. Cancelling does not take it out; it runs and decides for
    // itself what to do.
    task.cancel();
    scheduler.runPending();
    // The flag starts false, so true proves both that the operation ran and that it saw the
    // cancel.
    EXPECT_TRUE(sawCancel);
}

}  // namespace
}  // namespace morlane
