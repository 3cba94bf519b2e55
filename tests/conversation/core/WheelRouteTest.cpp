#include "conversation/core/WheelRoute.h"

#include <gtest/gtest.h>

namespace morlane {
namespace {

using Dir = ScrollDirection;
using T = WheelTarget;

struct WheelCase {
    std::vector<ScrollDirection> directions;
    double dx, dy;
    WheelTarget expected;
};

TEST(WheelRouteTest, RoutesByDirectionsAndDeltas) {
    const WheelCase cases[] = {
        // The replies' view: horizontal only.
        {{Dir::horizontal}, 0, -120, T::enclosingList},
        {{Dir::horizontal}, 10, 40, T::enclosingList},
        {{Dir::horizontal}, -2.5, 3, T::enclosingList},
        {{Dir::horizontal}, -3, 2.5, T::webView},
        {{Dir::horizontal}, 40, 10, T::webView},
        {{Dir::horizontal}, -120, 0, T::webView},
        {{Dir::horizontal}, 30, 30, T::webView},  // a tie stays with the view
        {{Dir::horizontal}, -30, 30, T::webView},
        {{Dir::horizontal}, 0, 0, T::webView},
        // Vertical only: the mirror image.
        {{Dir::vertical}, 40, 10, T::enclosingList},
        {{Dir::vertical}, 10, 40, T::webView},
        {{Dir::vertical}, 20, -20, T::webView},
        // Both: the view keeps everything; neither: the list takes everything.
        {{Dir::vertical, Dir::horizontal}, 0, 120, T::webView},
        {{Dir::horizontal, Dir::vertical}, 120, 0, T::webView},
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
