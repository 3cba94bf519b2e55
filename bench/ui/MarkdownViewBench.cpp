// Reply views on a real event loop: how soon a view is ready, what a
// pooled view saves, how a streamed reply renders, and the memory of a tab
// of replies. Each benchmark runs its scenario once and reports counters.

#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

#include "conversation/markdown/ContentWebView.h"
#include "conversation/markdown/MarkdownWebView.h"
#include "conversation/markdown/PageScriptRunner.h"
#include "conversation/markdown/WebEngineArguments.h"
#include "conversation/markdown/WebViewLease.h"
#include "conversation/markdown/WebViewPool.h"
#include "platform/qt/QtScheduler.h"

using namespace morlane;

namespace {

bool waitUntil(const std::function<bool()>& done, int milliseconds = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A reply of about `size` characters: prose, lists and code blocks in turn,
// as a model writes them.
std::string replyOfSize(std::size_t size) {
    static const char* sections[] = {
        "## Step {n}\n\nThe function below reads the file **once** and keeps only what it needs, "
        "so "
        "memory stays flat even for large inputs. See `parse` for the details.\n\n",
        "```cpp\nstd::vector<Row> parse(std::istream& in) {\n    std::vector<Row> rows;\n"
        "    for (std::string line; std::getline(in, line);) {\n        if (line.empty()) "
        "continue;  // skip\n"
        "        rows.push_back(Row::from(line));\n    }\n    return rows;\n}\n```\n\n",
        "- keeps the order of the rows\n- skips empty lines\n  - and lines with only blanks\n- "
        "fails on the first malformed row\n\n",
        "| input | rows | time |\n|---|--:|--:|\n| 1 MB | 12,000 | 8 ms |\n| 10 MB | 120,000 | 71 "
        "ms |\n\n",
    };
    std::string text;
    for (int n = 1; text.size() < size; ++n) {
        std::string section = sections[(n - 1) % 4];
        if (auto at = section.find("{n}"); at != std::string::npos)
            section.replace(at, 3, std::to_string(n));
        text += section;
    }
    text.resize(size);
    return text;
}

QVariant run(MarkdownWebView& view, const QString& script) {
    std::optional<QVariant> result;
    view.webview()->page()->runJavaScript(script, PageScriptRunner::kPageWorld,
                                          [&](const QVariant& v) { result = v; });
    waitUntil([&] { return result.has_value(); });
    return result.value_or(QVariant());
}

std::unique_ptr<MarkdownWebView> readyView(WebViewPool& pool, QWidget& host,
                                           double* seconds = nullptr) {
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<MarkdownWebView> view(
        dynamic_cast<MarkdownWebView*>(pool.dequeueWebView(nullptr)));
    view->setParent(&host);
    host.layout()->addWidget(view.get());
    waitUntil([&] { return view->pageLoaded(); });
    if (seconds) *seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return view;
}

struct Host {
    Host() {
        new QVBoxLayout(&window);
        window.resize(640, 800);
        window.show();
    }
    QWidget window;
};

void BM_FirstViewReady(benchmark::State& state) {
    QtScheduler scheduler;
    Host host;
    WebViewPool pool(scheduler);
    std::vector<double> times;
    for (auto _ : state) {
        for (int i = 0; i < 6; ++i) {
            double seconds = 0;
            auto view = readyView(pool, host.window, &seconds);
            times.push_back(seconds);
            view.reset();
        }
        state.SetIterationTime(times.back());
    }
    state.counters["first_in_process_ms"] = times.front() * 1000;
    std::sort(times.begin() + 1, times.end());
    state.counters["later_median_ms"] = times[times.size() / 2 + 0] * 1000;
}
BENCHMARK(BM_FirstViewReady)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PooledViewReused(benchmark::State& state) {
    QtScheduler scheduler;
    Host host;
    WebViewPool pool(scheduler);
    const std::string text = replyOfSize(2000);
    for (auto _ : state) {
        auto cell = std::make_unique<QWidget>(&host.window);
        host.window.layout()->addWidget(cell.get());
        auto lease = std::make_unique<WebViewLease>(pool, *cell);
        new QVBoxLayout(cell.get());
        cell->layout()->addWidget(lease->view());
        waitUntil([&] { return lease->view()->pageLoaded(); });
        lease.reset();
        cell.reset();
        pool.collectDetachedWebViews();

        QElapsedTimer timer;
        timer.start();
        auto next = std::make_unique<QWidget>(&host.window);
        host.window.layout()->addWidget(next.get());
        WebViewLease again(pool, *next);
        new QVBoxLayout(next.get());
        next->layout()->addWidget(again.view());
        next->show();
        const bool loadedAtOnce = again->pageLoaded();
        std::optional<double> height;
        again->setContent(text, [&](double h) { height = h; });
        waitUntil([&] { return height.has_value(); });
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        state.counters["page_loaded_at_once"] = loadedAtOnce ? 1 : 0;
        state.counters["views_made"] = static_cast<double>(pool.madeCount());
        state.counters["first_render_ms"] = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
}
BENCHMARK(BM_PooledViewReused)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Streams a reply into a view at 300 chunks a second.
void BM_StreamedReply(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    QtScheduler scheduler;
    Host host;
    WebViewPool pool(scheduler);
    auto view = readyView(pool, host.window);
    const std::string reply = replyOfSize(size);
    const std::size_t chunkSize = 8;
    const std::size_t chunks = (reply.size() + chunkSize - 1) / chunkSize;
    // Warm the page's script engine up first, as any view that has shown a
    // reply before is.
    {
        std::optional<double> warm;
        view->setContent(replyOfSize(4000), [&](double h) { warm = h; });
        waitUntil([&] { return warm.has_value(); });
        view->setContent(std::string(), nullptr);
        settle(200);
    }

    for (auto _ : state) {
        std::vector<double> latencies(chunks, -1);
        std::vector<std::size_t> completionOrder;
        // The page counts its renders and times them, layout included.
        run(*view,
            QStringLiteral(
                "(function () { window.__renders = 0; window.__pageMs = 0;"
                " const render = window.__render || markdownPreview; window.__render = render;"
                " const size = window.__size || getMarkdownSize; window.__size = size;"
                " window.markdownPreview = (t) => { const s = performance.now(); "
                "window.__renders++;"
                " window.__lastLength = t.length; render(t); window.__pageMs += performance.now() "
                "- s; };"
                " window.getMarkdownSize = () => { const s = performance.now(); const h = size();"
                " window.__pageMs += performance.now() - s; return h; }; return 1; })()"));
        QElapsedTimer clock;
        clock.start();
        std::size_t sent = 0;
        const double cpuBefore = threadCpuSeconds();
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
            // Chunks due by now, as a network delivers them: 300 a second.
            const auto due = std::min<std::size_t>(
                chunks, static_cast<std::size_t>(clock.nsecsElapsed() / 3333333) + 1);
            while (sent < due) {
                const std::size_t index = sent++;
                const qint64 start = clock.nsecsElapsed();
                view->setContent(reply.substr(0, std::min(reply.size(), (index + 1) * chunkSize)),
                                 [&, index, start](double) {
                                     latencies[index] =
                                         static_cast<double>(clock.nsecsElapsed() - start) / 1e6;
                                     completionOrder.push_back(index);
                                 });
            }
            if (sent == chunks) ticker.stop();
        });
        ticker.start(1);
        waitUntil([&] { return completionOrder.size() == chunks; }, 120000);
        const double cpu = threadCpuSeconds() - cpuBefore;
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(elapsed);

        std::vector<double> sorted(latencies);
        std::sort(sorted.begin(), sorted.end());
        const bool inOrder = std::is_sorted(completionOrder.begin(), completionOrder.end());
        const QVariantList page =
            run(*view, QStringLiteral("[window.__renders, window.__pageMs]")).toList();
        const double pageRenders = page.value(0).toDouble();
        state.counters["chunks"] = static_cast<double>(chunks);
        state.counters["completions_in_order"] = inOrder ? 1 : 0;
        state.counters["renders"] = pageRenders;
        state.counters["renders_per_frame"] = pageRenders / (elapsed * 60.0);
        state.counters["last_text_rendered"] =
            run(*view, QStringLiteral("window.__lastLength")).toDouble() ==
                    static_cast<double>(reply.size())
                ? 1
                : 0;
        state.counters["ui_cpu_us_per_chunk"] = cpu / static_cast<double>(chunks) * 1e6;
        state.counters["page_ms_per_render"] =
            page.value(1).toDouble() / std::max(1.0, pageRenders);
        state.counters["latency_p50_ms"] = sorted[sorted.size() / 2];
        state.counters["latency_p95_ms"] = sorted[sorted.size() * 95 / 100];
        state.counters["latency_max_ms"] = sorted.back();
        view->setContent(std::string(), nullptr);
    }
}

BENCHMARK(BM_StreamedReply)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Proportional set size of this process and every process below it (the
// engine's renderer, GPU and utility processes), in MB.
double processTreePssMb() {
    std::map<int, std::vector<int>> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const auto fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1) children[fields[1].toInt()].push_back(pid);
    }
    double kb = 0;
    std::vector<int> pending{static_cast<int>(QCoreApplication::applicationPid())};
    while (!pending.empty()) {
        const int pid = pending.back();
        pending.pop_back();
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (rollup.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : rollup.readAll().split('\n')) {
                if (line.startsWith("Pss:"))
                    kb += line.mid(4).trimmed().split(' ').value(0).toDouble();
            }
        }
        for (int child : children[pid]) pending.push_back(child);
    }
    return kb / 1024.0;
}

// A tab of 20 replies, then the tab closed: its cells go, the pool collects
// 0.3 s later and keeps its capped number of free views.
void BM_TabOfReplies(benchmark::State& state) {
    QtScheduler scheduler;
    Host host;
    WebViewPool pool(scheduler);
    const std::string text = replyOfSize(2000);
    for (auto _ : state) {
        const double before = processTreePssMb();
        std::vector<std::unique_ptr<QWidget>> cells;
        std::vector<std::unique_ptr<WebViewLease>> leases;
        int measured = 0;
        for (int i = 0; i < 20; ++i) {
            cells.push_back(std::make_unique<QWidget>());
            leases.push_back(std::make_unique<WebViewLease>(pool, *cells.back()));
            auto* layout = new QVBoxLayout(cells.back().get());
            layout->addWidget(leases.back()->view());
            cells.back()->resize(600, 400);
            leases.back()->view()->setContent(text + std::to_string(i),
                                              [&](double) { ++measured; });
        }
        waitUntil([&] { return measured == 20; }, 120000);
        settle(1500);
        const double open = processTreePssMb();
        leases.clear();
        cells.clear();
        settle(300);
        pool.collectDetachedWebViews();
        settle(3000);
        const double closed = processTreePssMb();
        state.SetIterationTime(1);
        state.counters["pss_before_mb"] = before;
        state.counters["pss_20_replies_mb"] = open;
        state.counters["pss_after_close_mb"] = closed;
        state.counters["free_views_kept"] = static_cast<double>(pool.freeCount());
    }
}
BENCHMARK(BM_TabOfReplies)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The web engine runs as it does in the program.
    ArgumentsWithWebEngineSwitches arguments(argc, argv);
    QApplication application(arguments.argc(), arguments.argv());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
