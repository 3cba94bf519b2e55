#pragma once

#include <functional>

namespace morlane {

// The main of a benchmark of widgets: a QApplication (on the offscreen
// platform unless QT_QPA_PLATFORM names another), the benchmarks registered
// statically plus those `registerMore` adds, Google Benchmark's options.
int runQtBenchmarks(int argc, char** argv, const std::function<void()>& registerMore = {});

}  // namespace morlane
