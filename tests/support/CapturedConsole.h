#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace morlane::test {

// What `f` printed to standard output, for checking the console lines the
// program writes on failures.
template <class F>
std::string capturedConsole(F&& f) {
    ::testing::internal::CaptureStdout();
    std::forward<F>(f)();
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace morlane::test
