// Cost of toasts: presenting and dismissing 1,000 of them (widgets and
// resident memory must stay flat), the frosted backdrop of an 800 × 1200
// host, one frame of the spinner, and the timers still running once no
// toast shows (there must be none).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "bench/support/QtBenchMain.h"
#include "engine/ChatError.h"
#include "platform/qt/QtScheduler.h"
#include "ui-kit/toast/ActivityIndicator.h"
#include "ui-kit/toast/BlurView.h"
#include "ui-kit/toast/Toast.h"
#include "ui-kit/toast/ToastHostingView.h"

namespace morlane {
namespace {

constexpr int kToasts = 1000;

// Resident memory of this process, in MiB.
double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

long liveWidgets() {
    return long(QApplication::allWidgets().size());
}

void flushDeletions() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Turns the event loop until `done` holds or `limitMs` has passed.
bool runUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Turns the event loop for `milliseconds`, resting a little between turns.
void runFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(2);
    }
}

// A host with something to blur: a gradient and a few lines of text.
class Host : public QWidget {
public:
    explicit Host(QSize size) { resize(size); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor(30, 90, 200));
        gradient.setColorAt(1, QColor(240, 180, 60));
        painter.fillRect(rect(), gradient);
        for (int y = 20; y < height(); y += 24)
            painter.drawText(12, y, QStringLiteral("A line of the conversation behind the toast"));
    }
};

bool toastIsIn(const Toast& toast) {
    const auto views = toast.toastViews();
    return !views.empty() && views.back()->toastView() != nullptr;
}

void presentHud(Toast& toast, QWidget& host) {
    toast.show(ToastKind::success, &host, "Saved", std::string("The chat was exported."), 3);
}

// The waiting toast: an alert on the blurred host with a spinner.
void presentLoading(Toast& toast, QWidget& host) {
    toast.configuration() = ToastConfiguration::loading();
    toast.present(&host);
}

// One iteration: present, turn the loop until the toast is in its window,
// dismiss, and let the views go.
void presentAndDismiss(benchmark::State& state,
                       const std::function<void(Toast&, QWidget&)>& present) {
    QtScheduler scheduler;
    Host host(QSize(800, 1200));
    host.show();
    Toast toast(scheduler, toastWording);
    // The first toast loads fonts and symbols once: not counted.
    for (int i = 0; i < 10; ++i) {
        present(toast, host);
        runUntil([&] { return toastIsIn(toast); }, 2000);
        toast.dismiss();
        flushDeletions();
    }
    QApplication::processEvents();
    const long widgetsBefore = liveWidgets();
    const double rssBefore = residentMiB();
    bool allCameIn = true;
    for (auto _ : state) {
        present(toast, host);
        allCameIn = runUntil([&] { return toastIsIn(toast); }, 2000) && allCameIn;
        toast.dismiss();
        flushDeletions();
    }
    QApplication::processEvents();
    flushDeletions();
    const long widgetsAfter = liveWidgets();
    const double rssAfter = residentMiB();
    state.counters["widgets before"] = double(widgetsBefore);
    state.counters["widgets after"] = double(widgetsAfter);
    state.counters["RSS before (MiB)"] = rssBefore;
    state.counters["RSS after (MiB)"] = rssAfter;
    state.counters["RSS growth per toast (KiB)"] =
        (rssAfter - rssBefore) * 1024 /
        double(std::max<benchmark::IterationCount>(1, state.iterations()));
    if (!allCameIn) state.SkipWithError("a toast never came in");
    if (widgetsAfter > widgetsBefore) {
        state.SkipWithError(("widgets leaked: " + std::to_string(widgetsAfter - widgetsBefore) +
                             " more after " + std::to_string(state.iterations()) + " toasts")
                                .c_str());
    }
}

QImage backdropOf(QSize size) {
    Host host(size);
    return host.grab().toImage();
}

// The blur alone, on pixels already taken from the host.
void blurArea(benchmark::State& state) {
    const QImage backdrop = backdropOf(QSize(int(state.range(0)), int(state.range(1))));
    for (auto _ : state) {
        BlurView view(backdrop);
        benchmark::DoNotOptimize(view.blurred().constBits());
    }
}

// What a present does before its toast comes in: take the host's pixels and
// blur them.
void grabAndBlurHost(benchmark::State& state) {
    Host host(QSize(800, 1200));
    host.show();
    QApplication::processEvents();
    for (auto _ : state) {
        BlurView view(host.grab().toImage());
        benchmark::DoNotOptimize(view.blurred().constBits());
    }
}

// One frame of a turning spinner of `side` pixels, painted into an image.
void spinnerFrame(benchmark::State& state) {
    const int side = int(state.range(0));
    QWidget window;
    auto* spinner = new ActivityIndicator(true, &window);
    spinner->setGeometry(0, 0, side, side);
    window.resize(side, side);
    window.show();
    QApplication::processEvents();
    if (!spinner->isTurning()) {
        state.SkipWithError("the spinner does not turn while shown");
        return;
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        spinner->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Counts the timer events every object of the main thread receives, by the
// receiver's class.
class TimerEvents : public QObject {
public:
    TimerEvents() { qApp->installEventFilter(this); }
    ~TimerEvents() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            ++count;
            ++byClass[receiver->metaObject()->className()];
        }
        return false;
    }
    void reset() {
        count = 0;
        byClass.clear();
    }
    std::string receivers() const {
        std::string text;
        for (const auto& [name, events] : byClass)
            text += (text.empty() ? "" : ", ") + name + " " + std::to_string(events);
        return text;
    }
    int count = 0;
    std::map<std::string, int> byClass;
};

int runningAnimations(const QWidget& host) {
    int running = 0;
    for (const auto* animation : host.findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running) ++running;
    return running;
}

// Not a timing: the loop turns for a second while a loading toast shows,
// then a second after it was dismissed, then a second after a short toast
// left by itself. Only the first may see timers.
void timersWithoutToasts(benchmark::State& state) {
    for (auto _ : state) {
        QtScheduler scheduler;
        Host host(QSize(800, 1200));
        host.show();
        Toast toast(scheduler, toastWording);
        TimerEvents timers;

        presentLoading(toast, host);
        runUntil([&] { return toastIsIn(toast); }, 2000);
        timers.reset();
        runFor(1000);
        state.counters["showing: timer events"] = timers.count;
        state.counters["showing: animations"] = runningAnimations(host);

        toast.dismiss();
        flushDeletions();
        QApplication::processEvents();
        timers.reset();
        runFor(1000);
        const int afterDismiss = timers.count;
        const std::string dismissReceivers = timers.receivers();
        state.counters["after dismiss: timer events"] = afterDismiss;
        state.counters["after dismiss: animations"] = runningAnimations(host);

        toast.show(ToastKind::info, &host, "Copied", std::nullopt, 0.3);
        const bool left = runUntil([&] { return toastIsIn(toast); }, 2000) &&
                          runUntil([&] { return toast.toastViews().empty(); }, 3000);
        flushDeletions();
        QApplication::processEvents();
        timers.reset();
        runFor(1000);
        const int afterLeaving = timers.count;
        state.counters["after it left: timer events"] = afterLeaving;
        state.counters["after it left: animations"] = runningAnimations(host);

        if (!left) {
            state.SkipWithError("the short toast did not leave by itself");
        } else if (afterDismiss > 0) {
            state.SkipWithError(("timers after dismissal: " + dismissReceivers).c_str());
        } else if (afterLeaving > 0) {
            state.SkipWithError(("timers after the toast left: " + timers.receivers()).c_str());
        } else if (runningAnimations(host) > 0) {
            state.SkipWithError("an animation runs with no toast");
        }
    }
}

void registerAll() {
    benchmark::RegisterBenchmark("present and dismiss/hud", presentAndDismiss, presentHud)
        ->Iterations(kToasts)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("present and dismiss/loading on blur", presentAndDismiss,
                                 presentLoading)
        ->Iterations(kToasts)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("blur", blurArea)
        ->Args({800, 1200})
        ->Args({1600, 2400})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("grab and blur host 800x1200", grabAndBlurHost)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("spinner frame", spinnerFrame)
        ->Arg(30)
        ->Arg(100)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("timers with no toast", timersWithoutToasts)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace morlane

int main(int argc, char** argv) {
    return morlane::runQtBenchmarks(argc, argv, morlane::registerAll);
}
