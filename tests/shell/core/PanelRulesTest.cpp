#include <gtest/gtest.h>

#include "shell/core/PanelVisibility.h"
#include "shell/core/ScreenGeometry.h"

namespace morlane {
namespace {

TEST(PanelPlacement, CentresOnTheScreenItIsOnWhereverThatScreenLies) {
    struct Case {
        ScreenRect screen;
        ScreenPoint origin;
    };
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
        PanelVisibility panel(c.pinned);
        std::vector<Step> steps;
        for (auto request : c.requests) steps.push_back(panel.handle(request));
        EXPECT_EQ(steps, c.steps) << c.name;
    }
}

TEST(PanelVisibility, LosingTheActiveWindowHidesOnlyAFloatingPanelWithoutAFileDialog) {
    PanelVisibility panel(false);
    EXPECT_TRUE(panel.shouldHideOnDeactivation());
    panel.setShowingFilePanel(true);
    EXPECT_FALSE(panel.shouldHideOnDeactivation());
    panel.setShowingFilePanel(false);
    panel.setPinned(true);
    EXPECT_FALSE(panel.shouldHideOnDeactivation());
    EXPECT_FALSE(panel.isFloating());
    panel.setPinned(false);
    EXPECT_TRUE(panel.shouldHideOnDeactivation());
}

}  // namespace
}  // namespace morlane
