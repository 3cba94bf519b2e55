/*
 * Checks when a toast leaves the screen and when its completion runs, and then the spring curve
 * used for motion. The presenter closes the loop that a view would: the modifier writes the
 * binding, set() stores the flag and reports the change back, and removed() tells that the
 * transition has ended. Time moves only when a test advances the manual scheduler, so deadlines
 * can be tested just before and just after they fall. The spring tests compare the curve with its
 * closed form and sample it around the settling time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "foundation/AlertToastModifier.h"
#include "foundation/Spring.h"
#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

using test::ManualScheduler;
using Traits = AlertToastModifier::Traits;

// A presenter as the toast view plays it: the binding is its flag, and a
// change of the flag is fed back to the modifier as the view would.
struct Presenter {
    // The callbacks capture this, so a presenter has to stay where it was built; a copy or a move
    // would leave them pointing at the old object.
    explicit Presenter(Traits traits, double duration = 1, bool tapToDismiss = true)
        : modifier(scheduler, {.isPresenting = {.get = [this] { return presenting; },
                                                .set = [this](bool value) { set(value); }},
                               .duration = duration,
                               .tapToDismiss = tapToDismiss,
                               .alert = [traits] { return traits; },
                               .onTap = [this] { ++taps; },
                               .completion = [this] { ++completions; }}) {}

    void set(bool value) {
        // Writing the value already held is not a change and must not reach the modifier. The flag
        // is stored before the modifier is told, so its getter already returns the new value
        // during that call.
        if (value == presenting) return;
        presenting = value;
        modifier.presentingChanged(value);
    }
    // The removal transition runs to its end.
    void removed() { modifier.removalEnded(); }

    // The scheduler and the flag are declared before the modifier because members are built in
    // this order and destroyed in reverse. The modifier can thus use both for its whole life.
    ManualScheduler scheduler;
    bool presenting = false;
    int taps = 0;
    int completions = 0;
    AlertToastModifier modifier;
};

TEST(AlertToastModifier, WhenEachToastLeavesByItself) {
    struct Row {
        const char* name;
        Traits traits;
        double duration;
        bool leavesAfterDuration;
    };
    const Row rows[] = {
        {"auto, 1 s", {}, 1, true},
        {"auto, 3 s", {}, 3, true},
        {"duration 0 stays", {}, 0, false},
        {"negative duration stays", {}, -1, false},
        {"button mode stays", {.buttonDismiss = true}, 1, false},
        {"loading stays whatever its duration", {.loading = true}, 3, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Presenter toast(row.traits, row.duration);
        toast.set(true);
        EXPECT_EQ(toast.modifier.armed(), row.leavesAfterDuration);
        // The two steps straddle the deadline: for 1 s they stop at 0.99 and 1.01. The max() keeps
        // the durations 0 and -1 from moving the clock backwards.
        toast.scheduler.advance(std::max(row.duration - 0.01, 0.0));
        EXPECT_TRUE(toast.presenting);
        toast.scheduler.advance(0.02);
        EXPECT_EQ(toast.presenting, !row.leavesAfterDuration);
        toast.scheduler.advance(100);
        EXPECT_EQ(toast.presenting, !row.leavesAfterDuration);
        // Holds for both kinds of row: a fired countdown is gone, and a toast that stays never
        // left one behind.
        EXPECT_EQ(toast.scheduler.activeTimers(), 0u);
    }
}

TEST(AlertToastModifier, LoadingIgnoresTapsAndTheDurationItWasGiven) {
    Presenter toast({.loading = true}, 3, true);
    toast.set(true);
    // Loading overrides both settings it was given. The 3 s read as 0, which is a duration that
    // never dismisses.
    EXPECT_EQ(toast.modifier.duration(), 0);
    EXPECT_FALSE(toast.modifier.tapToDismiss());
    toast.modifier.tapped();
    EXPECT_TRUE(toast.presenting);
    EXPECT_EQ(toast.taps, 0);
    // Its owner ends it.
    toast.set(false);
    toast.removed();
    EXPECT_EQ(toast.completions, 1);
}

TEST(AlertToastModifier, TapDismissesWhenAllowedAndCancelsTheTimer) {
    struct Row {
        const char* name;
        Traits traits;
        bool tapToDismiss;
        bool dismissed;
    };
    const Row rows[] = {
        {"armed toast", {}, true, true},
        {"button mode", {.buttonDismiss = true}, true, true},
        {"taps not allowed", {}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Presenter toast(row.traits, 1, row.tapToDismiss);
        toast.set(true);
        toast.scheduler.advance(0.5);
        toast.modifier.tapped();
        EXPECT_EQ(toast.presenting, !row.dismissed);
        // onTap runs only for a tap that dismisses, so a tap that isn't allowed leaves the count
        // at 0.
        EXPECT_EQ(toast.taps, row.dismissed ? 1 : 0);
        if (row.dismissed) {
            // A dismissal by tap cancels the countdown, unlike one by the owner, which leaves the
            // timer running. The button mode row had no timer to begin with.
            EXPECT_FALSE(toast.modifier.armed());
            EXPECT_EQ(toast.scheduler.activeTimers(), 0u);
        }
    }
}

TEST(AlertToastModifier, ATappedToastShownAgainGetsAFreshCountdown) {
    Presenter toast({}, 1);
    toast.set(true);
    toast.scheduler.advance(0.9);
    toast.modifier.tapped();
    toast.removed();
    toast.set(true);
    // The old timer was cancelled: it would have ended this one at 1 s.
    toast.scheduler.advance(0.5);
    EXPECT_TRUE(toast.presenting);
    // The second showing began at 0.9 s, so it is due at 1.9. The check before stands at 1.4, past
    // the old deadline of 1.0, and this step reaches 1.91.
    toast.scheduler.advance(0.51);
    EXPECT_FALSE(toast.presenting);
}

TEST(AlertToastModifier, HudCountsFromItsAppearanceAndIsNotRestarted) {
    Presenter toast({.hud = true}, 1);
    toast.modifier.appeared();
    EXPECT_TRUE(toast.modifier.armed());
    toast.scheduler.advance(0.3);
    toast.set(true);  // the turn after the view went in
    // The countdown began with appeared(), so the checks fall at 0.99 and 1.01 s. Had set(true) at
    // 0.3 restarted it, the toast would last until 1.3.
    toast.scheduler.advance(0.69);
    EXPECT_TRUE(toast.presenting);
    toast.scheduler.advance(0.02);
    EXPECT_FALSE(toast.presenting);
}

TEST(AlertToastModifier, OnlyHudArmsOnAppearance) {
    Presenter toast({.hud = false}, 1);
    toast.modifier.appeared();
    EXPECT_FALSE(toast.modifier.armed());
    toast.scheduler.advance(5);
    // The countdown starts here, at 5 s, so the toast is still up at 5.99. The time since it
    // appeared doesn't count.
    toast.set(true);
    toast.scheduler.advance(0.99);
    EXPECT_TRUE(toast.presenting);
}

TEST(AlertToastModifier, CompletionRunsOncePerRemovalAfterItsTransition) {
    struct Row {
        const char* name;
        // The lambdas in the rows capture nothing, so they convert to a plain function pointer and
        // get the toast as an argument.
        void (*dismiss)(Presenter&);
    };
    const Row rows[] = {
        {"timer", [](Presenter& toast) { toast.scheduler.advance(1); }},
        {"tap", [](Presenter& toast) { toast.modifier.tapped(); }},
        {"owner", [](Presenter& toast) { toast.set(false); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Presenter toast({}, 1);
        toast.set(true);
        row.dismiss(toast);
        EXPECT_FALSE(toast.presenting);
        EXPECT_EQ(toast.completions, 0) << "before the transition ended";
        toast.removed();
        // The second call finds no removal waiting for its completion, so a transition reported
        // twice must not run it again.
        toast.removed();
        EXPECT_EQ(toast.completions, 1);
        // A timer left by the owner's dismissal fires without a second
        // completion.
        toast.scheduler.advance(5);
        EXPECT_EQ(toast.completions, 1);
    }
}

TEST(AlertToastModifier, ShowingAgainWhileATimerIsPendingDoesNotExtendIt) {
    Presenter toast({}, 1);
    toast.set(true);
    toast.scheduler.advance(0.4);
    toast.set(false);  // its owner takes it down; the timer stays
    toast.removed();
    toast.set(true);
    // The clock reaches 1.01 s. The countdown from the first showing was due at 1.0, while one
    // started afresh at 0.4 would have lasted until 1.4.
    toast.scheduler.advance(0.61);
    EXPECT_FALSE(toast.presenting) << "the first countdown still ended it";
}

TEST(AlertToastModifier, AStoppedModifierNeverDismisses) {
    Presenter toast({}, 1);
    toast.set(true);
    // Stopping has to silence more than the timer: a later tap must not change the flag, and a
    // later end of the transition must not run the completion.
    toast.modifier.stop();
    toast.scheduler.advance(5);
    EXPECT_TRUE(toast.presenting);
    toast.modifier.tapped();
    toast.removed();
    EXPECT_TRUE(toast.presenting);
    EXPECT_EQ(toast.completions, 0);
}

TEST(Spring, CriticallyDampedNeverOvershootsAndSettles) {
    const Spring spring{.response = 0.5, .dampingFraction = 1};
    // The response is the period of the undamped spring, so the angular frequency is 2π / 0.5,
    // about 12.57 per second.
    const double omega = 2 * std::numbers::pi / 0.5;
    // Closed form at chosen instants.
    for (double t : {0.05, 0.1, 0.25, 0.5}) {
        EXPECT_NEAR(spring.value(t), 1 - (1 + omega * t) * std::exp(-omega * t), 1e-12);
    }
    double previous = 0;
    for (double t = 0; t < 2; t += 0.01) {
        EXPECT_LE(spring.value(t), 1.0);
        // Each sample must be at least as high as the one before, which together with the limit of
        // 1 rules out any swing around the target.
        EXPECT_GE(spring.value(t), previous);
        previous = spring.value(t);
    }
    const double settle = spring.settlingTime();
    // (1 + x) e^-x = 0.001 at x ≈ 9.233.
    EXPECT_NEAR(settle, 9.233 / omega, 0.002);
    EXPECT_GT(std::abs(1 - spring.value(settle - 0.01)), 0.001);
}

TEST(Spring, TheBannerSpringOvershootsThenStaysWithinATenthOfAPercent) {
    // With a damping fraction below 1 the spring passes its target, here by about 1 percent, so a
    // peak above 1.005 is expected.
    const Spring spring{.response = 0.35, .dampingFraction = 0.825};
    double peak = 0;
    for (double t = 0; t < 1; t += 0.001) peak = std::max(peak, spring.value(t));
    EXPECT_GT(peak, 1.005);
    const double settle = spring.settlingTime();
    EXPECT_GT(settle, 0.2);
    EXPECT_LT(settle, 1.0);
    // An overshooting curve can enter the 0.001 band and leave it again, so it is sampled for 2 s
    // after the settling time and not just at that instant.
    for (double t = settle; t < settle + 2; t += 0.001)
        EXPECT_LE(std::abs(1 - spring.value(t)), 0.001) << t;
    bool outsideBefore = false;
    // At least one sample in the last 50 ms before settling must lie outside the band. Otherwise
    // the reported time would make an animation run on after it had visibly ended.
    for (double t = settle - 0.05; t < settle; t += 0.001)
        outsideBefore |= std::abs(1 - spring.value(t)) > 0.001;
    EXPECT_TRUE(outsideBefore) << "settling time is later than needed";
}

}  // namespace
}  // namespace morlane
