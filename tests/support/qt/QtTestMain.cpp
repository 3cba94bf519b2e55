#include <gtest/gtest.h>

#include <QApplication>

// The widget tests' entry: GoogleTest reads its flags first, so listing the
// tests (CTest's discovery) never needs a display; every test then runs
// inside the one application object the toolkit allows.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
