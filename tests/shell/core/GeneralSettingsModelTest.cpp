/*
 * Checks when general settings reach the defaults store and when listeners hear of them. A chosen
 * corner is stored and announced within the call, while a font size waits until the slider has
 * rested for a second on the manual clock. The fixture records both notifications. PendingSaves
 * covers the quit, where a waiting size has to be stored before its timer is due.
 */
#include <gtest/gtest.h>

#include <any>
#include <memory>

#include "engine/ChatDefaultsKeys.h"
#include "engine/Notifications.h"
#include "platform/InMemoryDefaults.h"
#include "platform/NotificationCenter.h"
#include "shell/core/GeneralSettingsModel.h"
#include "shell/core/PendingSaves.h"
#include "shell/core/SettingsNotifications.h"
#include "shell/core/ShellDefaultsKeys.h"
#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

class GeneralSettingsModelTest : public ::testing::Test {
protected:
    GeneralSettingsModelTest() {
        // The handler reads the store itself, so a post sent before the value was written would
        // record the old corner.
        corners = notifications.observe(SettingsNotifications::hotCornerSettingChanges, [this] {
            cornerPosts.push_back(defaults.get(ShellDefaultsKeys::hotCorner()));
        });
        fonts =
            notifications.observe(Notifications::fontSizeSettingChanges,
                                  [this](const std::int64_t& size) { fontPosts.push_back(size); });
    }

    // Members are destroyed in reverse order, so the scheduler, the defaults and the notification
    // center outlive the model that refers to them.
    test::ManualScheduler scheduler;
    InMemoryDefaults defaults;
    NotificationCenter notifications{scheduler};
    // Held by pointer so that a test can destroy the model while a size is still waiting.
    std::unique_ptr<GeneralSettingsModel> model =
        std::make_unique<GeneralSettingsModel>(defaults, notifications, scheduler);
    Cancellable corners, fonts;
    std::vector<std::int64_t> cornerPosts;
    std::vector<std::int64_t> fontPosts;
};

TEST_F(GeneralSettingsModelTest, ChosenCornersAreStoredAndAnnouncedAtOnce) {
    struct Case {
        const char* identifier;
        std::vector<std::int64_t> posts;  // stored value at each post
    };
    // The whole text has to be an integer with at most one sign: +3 gives 3, while 2a, +-2 and a
    // leading space store and post nothing. The range is not checked here, so -1 is stored.
    const Case cases[] = {
        {"2", {2}}, {"4", {4}}, {"0", {0}}, {"+3", {3}}, {"-1", {-1}},
        {"", {}},   {"x", {}},  {"2a", {}}, {"+-2", {}}, {" 2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        cornerPosts.clear();
        model->chooseCorner(c.identifier);
        EXPECT_EQ(cornerPosts, c.posts);
    }
    // The same corner again is stored and announced again.
    cornerPosts.clear();
    model->chooseCorner("1");
    model->chooseCorner("1");
    EXPECT_EQ(cornerPosts, (std::vector<std::int64_t>{1, 1}));
}

TEST_F(GeneralSettingsModelTest, StoredCornersOutsideTheChoicesReadAsNone) {
    // Reading is where the range is enforced: 7 and -1 may sit in the store, but the pane sees no
    // corner.
    const std::pair<std::int64_t, CornerOption> cases[] = {
        {0, CornerOption::none}, {3, CornerOption::bottomLeft}, {4, CornerOption::bottomRight},
        {7, CornerOption::none}, {-1, CornerOption::none},
    };
    for (const auto& [stored, shown] : cases) {
        defaults.set(ShellDefaultsKeys::hotCorner(), stored);
        EXPECT_EQ(model->corner(), shown) << stored;
    }
}

TEST_F(GeneralSettingsModelTest, AFreshStoreShowsThirteen) {
    EXPECT_EQ(model->fontSize(), 13);
    EXPECT_EQ(model->corner(), CornerOption::none);
}

TEST_F(GeneralSettingsModelTest, SlidingThroughSizesWithinASecondStoresTheLastOnce) {
    EXPECT_EQ(model->moveFontSlider(14.0), 14);
    scheduler.advance(0.4);
    // Fractions are cut off, not rounded: 15.5 gives 15 and 16.9 gives 16.
    EXPECT_EQ(model->moveFontSlider(15.5), 15);
    scheduler.advance(0.4);
    EXPECT_EQ(model->moveFontSlider(16.9), 16);
    // Each move restarts the wait. The last one came at 0.8 s, so the size is due at 1.8 s:
    // nothing has happened at 1.79 s, and 16 is stored by 1.81 s.
    scheduler.advance(0.99);
    EXPECT_TRUE(fontPosts.empty());
    EXPECT_EQ(defaults.get(ChatDefaultsKeys::fontSize()), 13);
    scheduler.advance(0.02);
    EXPECT_EQ(fontPosts, (std::vector<std::int64_t>{16}));
    EXPECT_EQ(defaults.get(ChatDefaultsKeys::fontSize()), 16);
    scheduler.advance(5);
    EXPECT_EQ(fontPosts.size(), 1u);
}

TEST_F(GeneralSettingsModelTest, APendingSizeIsStoredAfterThePaneHasGone) {
    model->moveFontSlider(14);
    model->moveFontSlider(15);
    model->moveFontSlider(16);
    // Destroying the model must not cancel the wait, so the delayed work cannot depend on the
    // model being alive.
    model.reset();
    scheduler.advance(1.0);
    EXPECT_EQ(fontPosts, (std::vector<std::int64_t>{16}));
    EXPECT_EQ(defaults.get(ChatDefaultsKeys::fontSize()), 16);
}

TEST_F(GeneralSettingsModelTest, QuittingStoresTheLastWaitingSizeOnce) {
    // Declared before the model that is given its address, so it is destroyed after it.
    PendingSaves pending;
    GeneralSettingsModel quitting(defaults, notifications, scheduler, &pending);
    quitting.moveFontSlider(14);
    quitting.moveFontSlider(18);
    scheduler.advance(0.5);
    // Only half of the second has passed, so this call and not the timer stores 18.
    pending.saveAll();
    scheduler.runPending();
    EXPECT_EQ(defaults.get(ChatDefaultsKeys::fontSize()), 18);
    EXPECT_EQ(fontPosts, (std::vector<std::int64_t>{18}));
    EXPECT_TRUE(pending.empty());
    // Takes the clock to 1.5 s, past the original deadline, to show that the timer does not post a
    // second time.
    scheduler.advance(1);
    EXPECT_EQ(fontPosts.size(), 1u) << "the timer finds the size stored";
}

TEST_F(GeneralSettingsModelTest, ASizeStoredOnTimeLeavesNothingForTheQuit) {
    PendingSaves pending;
    GeneralSettingsModel quitting(defaults, notifications, scheduler, &pending);
    quitting.moveFontSlider(15);
    // A move enters the waiting size here, and storing it on time takes it out again, which leaves
    // saveAll nothing to repeat.
    EXPECT_FALSE(pending.empty());
    scheduler.advance(1);
    EXPECT_EQ(fontPosts, (std::vector<std::int64_t>{15}));
    EXPECT_TRUE(pending.empty());
    pending.saveAll();
    scheduler.runPending();
    EXPECT_EQ(fontPosts.size(), 1u);
}

}  // namespace
}  // namespace morlane
