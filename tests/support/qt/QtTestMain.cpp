#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <cstdlib>

// The widget tests' entry: GoogleTest reads its flags first, so listing the
// tests (CTest's discovery) never needs a display; every test then runs
// inside the one application object the toolkit allows.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // Chromium refuses to start its sandbox as root, and CI runs the tests as
    // root. Only then, and only in this test process and the programs it
    // starts, do the web views go without it; as any other user they keep it.
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    // Tests of the keyboard focus run on the test desktop's second display,
    // where no other test's window takes the focus from them; the programs
    // they start follow through the environment.
    const char* focusDisplay = std::getenv("MORLANE_FOCUS_DISPLAY");
    if (std::getenv("MORLANE_FOCUS_TEST") && focusDisplay && *focusDisplay)
        setenv("DISPLAY", focusDisplay, 1);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
