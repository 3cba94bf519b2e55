#include "conversation/core/WheelRoute.h"

#include <gtest/gtest.h>

namespace morlane {
namespace {

using D = ScrollDirection;
using T = WheelTarget;

struct WheelCase {
    std::vector<ScrollDirection> directions;
    double dx, dy;
    WheelTarget expected;
};

TEST(WheelRouteTest, RoutesByDirectionsAndDeltas) {
    const WheelCase cases[] = {
        // The replies' view: horizontal only.
        {{D::horizontal}, 0, -120, T::enclosingList},
        {{D::horizontal}, 10, 40, T::enclosingList},
        {{D::horizontal}, -2.5, 3, T::enclosingList},
        {{D::horizontal}, -3, 2.5, T::webView},
        {{D::horizontal}, 40, 10, T::webView},
        {{D::horizontal}, -120, 0, T::webView},
        {{D::horizontal}, 30, 30, T::webView},  // a tie stays with the view
        {{D::horizontal}, -30, 30, T::webView},
        {{D::horizontal}, 0, 0, T::webView},
        // Vertical only: the mirror image.
        {{D::vertical}, 40, 10, T::enclosingList},
        {{D::vertical}, 10, 40, T::webView},
        {{D::vertical}, 20, -20, T::webView},
        // Both: the view keeps everything; neither: the list takes everything.
        {{D::vertical, D::horizontal}, 0, 120, T::webView},
        {{D::horizontal, D::vertical}, 120, 0, T::webView},
        {{}, 120, 0, T::enclosingList},
        {{}, 0, 0, T::enclosingList},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(routeWheel(c.directions, c.dx, c.dy), c.expected)
            << "dx " << c.dx << " dy " << c.dy << " directions " << c.directions.size();
    }
}

}  // namespace
}  // namespace morlane
