#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "conversation/markdown/WebEngineArguments.h"

// The widget tests' entry: GoogleTest reads its flags first, so listing the
// tests (CTest's discovery) never needs a display; every test then runs
// inside the one application object the toolkit allows.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // As root the web views fall back to plain text, as the program's do: the
    // engine's sandbox cannot start. scripts/test-desktop.sh runs the tests as
    // an ordinary user instead.
    if (geteuid() == 0)
        std::fprintf(stderr,
                     "Running as root: replies show as plain text. Run the tests through "
                     "scripts/test-desktop.sh, which runs them as an ordinary user.\n");
    // Tests of the keyboard focus run on the test desktop's second display,
    // where no other test's window takes the focus from them; the programs
    // they start follow through the environment.
    const char* focusDisplay = std::getenv("MORLANE_FOCUS_DISPLAY");
    if (std::getenv("MORLANE_FOCUS_TEST") && focusDisplay && *focusDisplay)
        setenv("DISPLAY", focusDisplay, 1);
    // The web engine runs as it does in the program.
    morlane::ArgumentsWithWebEngineSwitches arguments(argc, argv);
    QApplication application(arguments.argc(), arguments.argv());
    return RUN_ALL_TESTS();
}
