/*
 * Checks two sets of rules for the panel without opening a window: where it is placed on a screen,
 * and when it shows or hides. centredOrigin() is plain arithmetic on rectangles. PanelVisibility
 * is a small state machine: handle() takes a request, updates the state and returns the step to
 * carry out, while activated(), the pin and the file dialog flag affect whether losing the active
 * window should hide the panel.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/core/PanelVisibility.h"
#include "shell/core/ScreenGeometry.h"

namespace morlane {
namespace {

TEST(PanelPlacement, CentresOnTheScreenItIsOnWhereverThatScreenLies) {
    struct Case {
        ScreenRect screen;
        ScreenPoint origin;
    };
    // The origin is the screen's own origin plus half the space left over: (1920 - 600) / 2 = 660
    // and (1080 - 700) / 2 = 190. A screen starting at 1280,200 therefore gives 1940,390, and one
    // starting at -1920 gives x = -1260. On the 500 by 600 screen the space left is -100 each way,
    // hence -50,-50.
    const ScreenSize panel{600, 700};
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {660, 190}},
        {{1280, 200, 1920, 1080}, {1940, 390}},
        {{-1920, 0, 1920, 1080}, {-1260, 190}},
        {{0, -1080, 1920, 1080}, {660, -890}},
        // A screen smaller than the panel: centred all the same, over its edges.
        {{0, 0, 500, 600}, {-50, -50}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(centredOrigin(c.screen, panel), c.origin) << c.screen.x << "," << c.screen.y;
}

TEST(PanelVisibility, RequestsShowHideAndToggleByPinAndDisplay) {
    using Step = PanelVisibility::Step;
    struct Case {
        const char* name;
        bool pinned;
        std::vector<PanelRequest> requests;
        std::vector<Step> steps;
    };
    // A panel starts hidden, so the first toggle shows it. A pinned one answers every toggle with
    // show, and only an explicit hide takes it away. Show is returned again for a panel already
    // up, so the caller gets a step for each request.
    const Case cases[] = {
        {"toggle shows a hidden floating panel, again hides it",
         false,
         {PanelRequest::toggle, PanelRequest::toggle},
         {Step::show, Step::hide}},
        {"toggle never hides a pinned panel",
         true,
         {PanelRequest::toggle, PanelRequest::toggle},
         {Step::show, Step::show}},
        {"an explicit hide hides a pinned panel too",
         true,
         {PanelRequest::show, PanelRequest::hide, PanelRequest::toggle},
         {Step::show, Step::hide, Step::show}},
        {"show on a shown panel shows it again",
         false,
         {PanelRequest::show, PanelRequest::show, PanelRequest::toggle},
         {Step::show, Step::show, Step::hide}},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh panel, because the answer to a toggle depends on the requests
        // before it.
        PanelVisibility panel(c.pinned);
        std::vector<Step> steps;
        for (auto request : c.requests) steps.push_back(panel.handle(request));
        EXPECT_EQ(steps, c.steps) << c.name;
    }
}

TEST(PanelVisibility, LosingTheActiveWindowHidesOnlyAFloatingPanelWithoutAFileDialog) {
    PanelVisibility panel(false);
    panel.handle(PanelRequest::show);
    // Being shown is not enough; without this call the panel would not hide on losing the active
    // window.
    panel.activated();
    EXPECT_TRUE(panel.shouldHideOnDeactivation());
    panel.setShowingFilePanel(true);
    EXPECT_FALSE(panel.shouldHideOnDeactivation());
    // The flag is taken back before pinning, so that the next check shows the pin alone keeps the
    // panel up.
    panel.setShowingFilePanel(false);
    panel.setPinned(true);
    EXPECT_FALSE(panel.shouldHideOnDeactivation());
    EXPECT_FALSE(panel.isFloating());
    panel.setPinned(false);
    // Unpinning is enough to restore the rule; the earlier activation still counts and needs no
    // second activated().
    EXPECT_TRUE(panel.shouldHideOnDeactivation());
}

TEST(PanelVisibility, OnlyAPanelActiveSinceItWasLastShownHidesForLosingTheActiveWindow) {
    // What happens to the panel: requests, and becoming the active window.
    enum class Happening { show, hide, toggle, activated };
    using enum Happening;
    struct Case {
        const char* name;
        std::vector<Happening> happenings;
        bool hides;
    };
    // Hiding forgets the activation and showing does not bring it back. In the first double
    // toggle, show and activated set it, the first toggle hides and clears it, and the second
    // shows the panel without it, so a late focus loss is ignored. A show while already shown
    // leaves it in place, and an activation that arrives while hidden is dropped.
    const Case cases[] = {
        {"shown and then active", {show, activated}, true},
        {"shown but never active", {show}, false},
        {"never shown", {}, false},
        {"hidden after being active", {show, activated, hide}, false},
        // The hot key pressed twice: the news that hiding took the focus
        // comes after the panel is up again, before it is active again.
        {"toggled away and back before the old focus loss is told",
         {show, activated, toggle, toggle},
         false},
        {"toggled away and back, then active again",
         {show, activated, toggle, toggle, activated},
         true},
        {"shown again while shown stays active", {show, activated, show}, true},
        {"active while hidden does not count", {show, hide, activated, show}, false},
    };
    for (const auto& c : cases) {
        PanelVisibility panel(false);
        // The steps returned by handle() are not looked at here, since only the state after the
        // last happening matters.
        for (const auto happening : c.happenings) {
            switch (happening) {
                case show:
                    panel.handle(PanelRequest::show);
                    break;
                case hide:
                    panel.handle(PanelRequest::hide);
                    break;
                case toggle:
                    panel.handle(PanelRequest::toggle);
                    break;
                case activated:
                    panel.activated();
                    break;
            }
        }
        EXPECT_EQ(panel.shouldHideOnDeactivation(), c.hides) << c.name;
    }
}

}  // namespace
}  // namespace morlane
