/*
 * Checks the registry that runs waiting saves when the program quits before their timers do. A
 * save is added with a callback and gives back a handle; cancelling the handle takes the save out,
 * and saveAll() runs what is still registered, in the order it was added. Time comes from a manual
 * scheduler, so each test decides exactly which timers have run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/core/PendingSaves.h"
#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

// A save that waits on a timer, as the reply save and the font-size debounce
// do, and registers itself while it waits.
struct DelayedSave {
    DelayedSave(test::ManualScheduler& scheduler, PendingSaves& pending, double seconds,
                std::vector<std::string>& saved, std::string what) {
        // The list is held by reference and must outlive the save, while the name is copied
        // because the constructor's parameter is gone when the timer runs.
        auto save = [&saved, what] { saved.push_back(what); };
        waiting = pending.add(save);
        timer = scheduler.after(seconds, [this, save] {
            // The timer takes the save off the registry before running it, or saveAll() would run
            // it a second time at quit.
            waiting.cancel();
            save();
        });
    }
    Cancellable waiting;
    Cancellable timer;
};

TEST(PendingSaves, QuittingBeforeTheTimersRunSavesEverythingOnceInOrder) {
    test::ManualScheduler scheduler;
    PendingSaves pending;
    std::vector<std::string> saved;
    DelayedSave reply(scheduler, pending, 0.5, saved, "reply");
    DelayedSave fontSize(scheduler, pending, 1.0, saved, "font size");
    // 0.2 seconds is short of both delays, so neither timer has run and both saves are still
    // waiting.
    scheduler.advance(0.2);
    pending.saveAll();
    EXPECT_EQ(saved, (std::vector<std::string>{"reply", "font size"}));
    EXPECT_TRUE(pending.empty());
}

TEST(PendingSaves, ASaveWhoseTimerRanIsNotRunAgainAtQuit) {
    test::ManualScheduler scheduler;
    PendingSaves pending;
    std::vector<std::string> saved;
    DelayedSave reply(scheduler, pending, 0.5, saved, "reply");
    DelayedSave fontSize(scheduler, pending, 1.0, saved, "font size");
    // 0.6 seconds lies between the two delays: the reply is saved by its timer, and the font size
    // is left for saveAll().
    scheduler.advance(0.6);
    EXPECT_EQ(saved, (std::vector<std::string>{"reply"}));
    pending.saveAll();
    EXPECT_EQ(saved, (std::vector<std::string>{"reply", "font size"}));
}

TEST(PendingSaves, ASaveThatRegistersAnotherAtQuitRunsThatOneToo) {
    PendingSaves pending;
    std::vector<std::string> saved;
    Cancellable second;
    Cancellable first = pending.add([&] {
        saved.push_back("first");
        // This adds to the registry while saveAll() is working through it, so saveAll() has to
        // pick up entries that arrive meanwhile. The handle is kept outside the callback so that
        // it outlives the call.
        second = pending.add([&] { saved.push_back("second"); });
    });
    pending.saveAll();
    EXPECT_EQ(saved, (std::vector<std::string>{"first", "second"}));
}

TEST(PendingSaves, AHandleOutlivingTheRegistryIsHarmless) {
    Cancellable handle;
    {
        PendingSaves pending;
        handle = pending.add([] {});
    }
    // The registry is already destroyed here, so cancel() must not reach into it.
    handle.cancel();
    EXPECT_FALSE(handle.isActive());
}

}  // namespace
}  // namespace morlane
