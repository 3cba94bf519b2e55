#include <gtest/gtest.h>

#include "platform/InMemoryDefaults.h"
#include "platform/qt/GlobalShortcuts.h"
#include "shell/HotKeyFactory.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

TEST(HotKeyFactory, KeysBecomeActionsAndATakenKeyIsReportedWithWhereToChangeIt) {
    if (!test::onTestDesktop()) GTEST_SKIP() << "needs the test desktop's window manager";
    InMemoryDefaults settings;
    // The user once chose the window manager's own window-menu keys.
    settings.set(GlobalShortcuts::settingsKey(QStringLiteral("switchPreviousTab")),
                 std::string("Alt+Space"));
    GlobalShortcuts shortcuts(settings);
    test::ManualScheduler mainThread;
    HotKeyBus bus{mainThread};
    test::RecordingToaster toaster;
    HotKeyFactory factory(bus, shortcuts, toaster);
    std::vector<HotKeyAction> seen;
    HotKeySubscription listener(bus, [&](HotKeyAction a) { seen.push_back(a); });
    factory.registerHotKeys();

    ASSERT_EQ(toaster.shown.size(), 1u);
    EXPECT_EQ(toaster.shown[0].kind, Toaster::Kind::warning);
    EXPECT_NE(toaster.shown[0].subtitle.find("Alt+Space"), std::string::npos)
        << toaster.shown[0].subtitle;
    EXPECT_NE(toaster.shown[0].subtitle.find("Settings"), std::string::npos);

    struct Row {
        const char* typed;
        HotKeyAction action;
    };
    const Row rows[] = {{"ctrl+alt+space", HotKeyAction::togglePanel},
                        {"super+bracketright", HotKeyAction::nextPage},
                        {"super+shift+n", HotKeyAction::newPage}};
    for (const auto& row : rows) {
        seen.clear();
        test::runTool(QStringLiteral("xdotool"),
                      {QStringLiteral("key"), QString::fromLatin1(row.typed)});
        EXPECT_TRUE(test::runEventsUntil([&] { return !seen.empty(); }, 5000)) << row.typed;
        EXPECT_EQ(seen, std::vector<HotKeyAction>{row.action}) << row.typed;
    }
}

}  // namespace
}  // namespace morlane
