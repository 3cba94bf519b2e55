// Cost of the busy indicators: evaluating each type's scene at an instant,
// painting it at 48 × 48 and 96 × 96, and one frame of all 32 together; and
// the events a stopped or hidden indicator still receives over two seconds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>
#include <vector>

#include "bench/support/QtBenchMain.h"
#include "ui-kit/indicator/IndicatorEvaluator.h"
#include "ui-kit/indicator/IndicatorPainter.h"
#include "ui-kit/indicator/ZelActivityIndicatorView.h"

namespace morlane {
namespace {

constexpr int kInstants = 1000;

// 1,000 instants spread over 4.3 s, the longest cycle of any type.
double instant(int i) {
    return 4.3 * i / kInstants;
}

IndicatorLayer sceneOf(ZelActivityIndicatorType type, int side) {
    IndicatorLayer scene;
    scene.frame = QRectF(0, 0, side, side);
    createAnimation(type)->setUpAnimation(scene, QSizeF(side, side), Qt::black);
    return scene;
}

// One evaluation per iteration, walking through the instants.
void evaluateOne(benchmark::State& state, ZelActivityIndicatorType type) {
    const IndicatorLayer scene = sceneOf(type, 48);
    std::vector<LayerState> states;
    int i = 0;
    for (auto _ : state) {
        evaluateScene(scene, instant(i), states);
        benchmark::DoNotOptimize(states.data());
        i = (i + 1) % kInstants;
    }
}

// All 32 types at all 1,000 instants per iteration.
void evaluateAllTypes(benchmark::State& state) {
    std::vector<IndicatorLayer> scenes;
    for (ZelActivityIndicatorType type : allIndicatorTypes()) scenes.push_back(sceneOf(type, 48));
    std::vector<LayerState> states;
    for (auto _ : state) {
        for (const IndicatorLayer& scene : scenes) {
            for (int i = 0; i < kInstants; ++i) {
                evaluateScene(scene, instant(i), states);
                benchmark::DoNotOptimize(states.data());
            }
        }
    }
    state.counters["per evaluation (ns)"] = benchmark::Counter(
        double(scenes.size() * kInstants),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Painting only: the scene is evaluated beforehand at 16 instants, painted
// in turn into an image of `side` pixels.
void paintOne(benchmark::State& state, ZelActivityIndicatorType type, int side) {
    const IndicatorLayer scene = sceneOf(type, side);
    std::vector<std::vector<LayerState>> frames;
    for (int i = 0; i < 16; ++i) frames.push_back(evaluateScene(scene, instant(i * 61)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    IndicatorPainter indicatorPainter;
    std::size_t i = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        indicatorPainter.paint(painter, frames[i], side);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        i = (i + 1) % frames.size();
    }
}

// What a window showing all 32 indicators does per frame: evaluate and paint
// every one, at 48 × 48, into one image.
void allTypesOneFrame(benchmark::State& state) {
    std::vector<IndicatorLayer> scenes;
    for (ZelActivityIndicatorType type : allIndicatorTypes()) scenes.push_back(sceneOf(type, 48));
    QImage image(8 * 48, 4 * 48, QImage::Format_ARGB32_Premultiplied);
    std::vector<LayerState> states;
    IndicatorPainter indicatorPainter;
    int i = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        for (std::size_t k = 0; k < scenes.size(); ++k) {
            painter.save();
            painter.translate(int(k % 8) * 48, int(k / 8) * 48);
            evaluateScene(scenes[k], instant(i), states);
            indicatorPainter.paint(painter, states, 48);
            painter.restore();
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        i = (i + 1) % kInstants;
    }
}

// Counts what reaches an indicator: its own events (timers, update requests,
// paints) and the ticks of its frame clock.
class EventCount : public QObject {
public:
    explicit EventCount(ZelActivityIndicatorView& view) {
        view.installEventFilter(this);
        if (auto* ticker = view.findChild<QVariantAnimation*>()) {
            connect(ticker, &QVariantAnimation::valueChanged, this, [this] { ++ticks; });
        }
    }
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Timer:
            case QEvent::UpdateRequest:
            case QEvent::Paint:
                ++events;
                break;
            default:
                break;
        }
        return false;
    }
    int events = 0;
    int ticks = 0;
};

// Not a timing: two seconds of the event loop with three indicators, one
// stopped, one running in a hidden window and one running on screen.
void idleIndicatorEvents(benchmark::State& state) {
    for (auto _ : state) {
        QWidget shown, hidden;
        auto* stopped = new ZelActivityIndicatorView(
            QRect(0, 0, 48, 48), ZelActivityIndicatorType::orbit, {}, {}, &shown);
        auto* running = new ZelActivityIndicatorView(
            QRect(50, 0, 48, 48), ZelActivityIndicatorType::orbit, {}, {}, &shown);
        auto* offScreen = new ZelActivityIndicatorView(
            QRect(0, 0, 48, 48), ZelActivityIndicatorType::orbit, {}, {}, &hidden);
        shown.show();
        stopped->startAnimating();
        stopped->stopAnimating();
        running->startAnimating();
        offScreen->startAnimating();
        EventCount stoppedCount(*stopped), runningCount(*running), hiddenCount(*offScreen);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 50);
        state.counters["stopped: events"] = stoppedCount.events + stoppedCount.ticks;
        state.counters["hidden: events"] = hiddenCount.events + hiddenCount.ticks;
        state.counters["running: ticks"] = runningCount.ticks;
        state.counters["running: paints"] = runningCount.events;
    }
}

void registerAll() {
    for (ZelActivityIndicatorType type : allIndicatorTypes()) {
        const std::string name = caseName(type).toStdString();
        benchmark::RegisterBenchmark(("evaluate/" + name).c_str(), evaluateOne, type);
    }
    benchmark::RegisterBenchmark("evaluate/all types x 1000 instants", evaluateAllTypes)
        ->Unit(benchmark::kMillisecond);
    for (int side : {48, 96}) {
        for (ZelActivityIndicatorType type : allIndicatorTypes()) {
            const std::string name = caseName(type).toStdString();
            benchmark::RegisterBenchmark(("paint " + std::to_string(side) + "/" + name).c_str(),
                                         paintOne, type, side)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("frame/all 32 types at 48", allTypesOneFrame)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("idle indicator events in 2 s", idleIndicatorEvents)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace morlane

int main(int argc, char** argv) {
    return morlane::runQtBenchmarks(argc, argv, morlane::registerAll);
}
