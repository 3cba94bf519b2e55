/*
 * Runs Google Benchmark inside a live QApplication, which widgets need before they can be created.
 */
#include "bench/support/QtBenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace morlane {

int runQtBenchmarks(int argc, char** argv, const std::function<void()>& registerMore) {
    // QApplication's constructor reads the variable, so it must be set before that; set but empty
    // counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (registerMore) registerMore();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace morlane
