#include <gtest/gtest.h>

#include "shell/core/PanelCallUpHint.h"

namespace morlane {
namespace {

// Without a tray the hint is the only way a new user learns how to call the
// panel up again: it names exactly the ways that work on this session.
TEST(PanelCallUpHint, NamesOnlyTheWaysThatWorkOnThisSession) {
    struct Case {
        const char* what;
        PanelCallUpWays ways;
        bool namesKeys;
        bool namesCorner;
        bool namesCommand;
        bool namesDesktopShortcut;
    };
    const Case cases[] = {
        {"X11, keys and corner", {false, "Ctrl+Alt+Space", true}, true, true, false, false},
        {"X11, keys only", {false, "Ctrl+Alt+Space", false}, true, false, false, false},
        {"X11, corner only (keys held elsewhere)", {false, "", true}, false, true, false, false},
        {"X11, neither", {false, "", false}, false, false, true, false},
        // On Wayland no key of ours is grabbed and the corner cannot be
        // followed, whatever was stored on this machine.
        {"Wayland", {true, "", false}, false, false, true, true},
        {"Wayland with X11 settings left over",
         {true, "Ctrl+Alt+Space", true},
         false,
         false,
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto hint = PanelCallUpHint::without(c.ways);
        EXPECT_NE(hint.title.find("without a tray icon"), std::string::npos) << hint.title;
        const auto names = [&](const std::string& part) {
            return hint.detail.find(part) != std::string::npos;
        };
        EXPECT_EQ(names("Ctrl+Alt+Space"), c.namesKeys) << hint.detail;
        EXPECT_EQ(names("hot corner"), c.namesCorner) << hint.detail;
        EXPECT_EQ(names("morlane --toggle-panel"), c.namesCommand) << hint.detail;
        EXPECT_EQ(names("shortcut your desktop keeps"), c.namesDesktopShortcut) << hint.detail;
        EXPECT_EQ(names("Alt+Space"), c.namesKeys) << "a key that is not grabbed: " << hint.detail;
        // Settings have no tray entry to open from here.
        EXPECT_TRUE(names("Ctrl+,")) << hint.detail;
        EXPECT_TRUE(names("morlane --settings")) << hint.detail;
    }
}

TEST(PanelCallUpHint, NamesTheKeysTheUserChoseRatherThanADefault) {
    const auto hint = PanelCallUpHint::without({false, "Super+M", false});
    EXPECT_NE(hint.detail.find("Super+M"), std::string::npos) << hint.detail;
    EXPECT_EQ(hint.detail.find("Space"), std::string::npos) << hint.detail;
}

}  // namespace
}  // namespace morlane
