/*
 * Checks that a stored hot corner number selects a corner only for 1 to 4, and that the other
 * values tried, as well as a missing one, read as none.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/InMemoryDefaults.h"
#include "shell/core/ShellDefaultsKeys.h"

namespace morlane {
namespace {

TEST(HotCorner, StoredValuesOutsideTheFourCornersAreNone) {
    struct Case {
        std::int64_t stored;
        CornerOption expected;
    };
    const Case cases[] = {
        {0, CornerOption::none},
        {1, CornerOption::topLeft},
        {2, CornerOption::topRight},
        {3, CornerOption::bottomLeft},
        {4, CornerOption::bottomRight},
        {5, CornerOption::none},
        {9, CornerOption::none},
        {-1, CornerOption::none},
        {std::numeric_limits<std::int64_t>::min(), CornerOption::none},
    };
    InMemoryDefaults defaults;
    EXPECT_EQ(ShellDefaultsKeys::hotCornerOption(defaults), CornerOption::none);
    for (const auto& c : cases) {
        // One store serves all rounds, so 5 is read right after 4 and must give none, not the
        // corner stored before.
        defaults.set(ShellDefaultsKeys::hotCorner(), c.stored);
        EXPECT_EQ(ShellDefaultsKeys::hotCornerOption(defaults), c.expected) << c.stored;
    }
}

}  // namespace
}  // namespace morlane
