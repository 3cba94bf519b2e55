// The history pop-up over a real database file of 5,000 conversations of
// 20 messages each: from the button's press to the first page painted; the
// main thread's share of each later page (taking in its 100 rows, laying
// them out and painting), with the read itself off the main thread as in the
// program; and the memory each page keeps.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>

#include "bench/support/QtBenchMain.h"
#include "library/ChatHistoryModel.h"
#include "library/ChatHistoryView.h"
#include "platform/BackgroundQueue.h"
#include "platform/qt/QtScheduler.h"
#include "store/AppDatabase.h"
#include "store/ChatConversation.h"
#include "store/Databasable.h"
#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

constexpr int kConversations = 5000;
constexpr int kMessages = 20;

std::filesystem::path benchFolder() {
    static const auto folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("morlane-history-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// The file is made once per run: 5,000 conversations a few minutes apart
// over about a month, each with 20 messages of a few hundred characters.
AppDatabase& database() {
    static const auto db = [] {
        auto opened = AppDatabase::open(benchFolder() / "gptv3.sqlite", SqliteFileVersion::v3);
        ChatAssistant assistant;
        assistant.id = "A1";
        assistant.createdAt = 1;
        assistant.model = "gpt-4";
        assistant.name = "Assistant";
        assistant.instructions = "Be helpful.";
        assistant.tabIconId = "65a8641f-f1f0-4744-ab69-f57a89208a02";
        Databasable<ChatAssistant>::save(*opened, assistant);
        std::vector<std::shared_ptr<ChatConversation>> conversations;
        std::vector<ChatMessage> messages;
        const std::string text(300, 'x');
        for (int i = 0; i < kConversations; ++i) {
            auto c = std::make_shared<ChatConversation>(assistant);
            c->created = dateFromMilliseconds(1'700'000'000'000 + std::int64_t{i} * 500'000);
            for (int m = 0; m < kMessages; ++m)
                messages.emplace_back(c->id + "-" + std::to_string(m), std::nullopt, c->id,
                                      m % 2 ? Chat::Role::assistant : Chat::Role::user,
                                      "Message " + std::to_string(m) + " " + text,
                                      c->created + std::chrono::seconds(m), 80, 13,
                                      std::vector<std::shared_ptr<ChatMessageFile>>{}, false);
            conversations.push_back(std::move(c));
        }
        Databasable<ChatConversation>::saveAll(*opened, conversations,
                                               SaveDatabaseConfiguration::standard);
        Databasable<ChatMessage>::saveAll(*opened, messages, SaveDatabaseConfiguration::standard);
        return opened;
    }();
    return *db;
}

ChatHistoryLoader::PageSource pages() {
    return [](const std::optional<HistoryCursor>& after, std::int64_t limit) {
        return ChatConversation::fetchHistoryPage(database(), after, limit);
    };
}

std::int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// Press to first page painted: the view is made (as the button's press
// makes it), its first page read on the reading thread, taken in on the
// main thread and painted.
void pressToFirstPagePainted(benchmark::State& state) {
    database();
    AppStore store([] { return std::shared_ptr<ChatViewModel>(); });
    QtScheduler scheduler;
    BackgroundQueue reads(1);
    for (auto _ : state) {
        ChatHistoryView view(
            {.store = store,
             .pages = pages(),
             .runner = [&](std::function<void()> job) { reads.run(std::move(job)); },
             .scheduler = scheduler,
             .icons = {},
             .fontSize = 13});
        view.resize(400, 600);
        view.show();
        while (view.loader().page() < 1)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        view.repaint();
        QApplication::processEvents();
        benchmark::DoNotOptimize(view.model()->rowCount());
    }
}

// The main thread's processor time so far: on a loaded machine the wall
// clock also counts the time other programs had the processor.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Each later page's time, wall clock and main-thread processor time, by its
// place in the list (the list grows, so late pages are the ones to watch).
struct PageTimes {
    std::vector<double> wall;
    std::vector<double> cpu;

    void add(double wallMs, double cpuMs) {
        wall.push_back(wallMs);
        cpu.push_back(cpuMs);
    }
    static double mean(const std::vector<double>& times, std::size_t from, std::size_t to) {
        if (from >= to) return 0.0;
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += times[i];
        return sum / double(to - from);
    }
    static double worst(const std::vector<double>& times) {
        return times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
    }
    void report(benchmark::State& state, std::size_t pagesPerRun) const {
        const std::size_t n = wall.size();
        // The last ten pages of each run: the list at its longest.
        std::vector<double> lateWall, lateCpu;
        for (std::size_t i = 0; i < n; ++i)
            if (pagesPerRun && i % pagesPerRun + 10 >= pagesPerRun) {
                lateWall.push_back(wall[i]);
                lateCpu.push_back(cpu[i]);
            }
        state.counters["main thread per later page (ms)"] = mean(wall, 0, n);
        state.counters["worst later page (ms)"] = worst(wall);
        state.counters["last ten pages (ms)"] = mean(lateWall, 0, lateWall.size());
        state.counters["cpu per later page (ms)"] = mean(cpu, 0, n);
        state.counters["worst cpu later page (ms)"] = worst(cpu);
        state.counters["cpu last ten pages (ms)"] = mean(lateCpu, 0, lateCpu.size());
    }
};

// Each later page: its read and grouping run untimed (off the main thread in
// the program); what is timed is the main thread's work: the merge, the
// rows' insertion and expansion, and the repaint of the list scrolled to
// them. Memory is what the process keeps per page taken in.
void laterPagesOnTheMainThread(benchmark::State& state) {
    database();
    AppStore store([] { return std::shared_ptr<ChatViewModel>(); });
    test::ManualScheduler scheduler;
    std::deque<std::function<void()>> held;
    std::int64_t pagesTaken = 0;
    std::int64_t bytes = 0;
    PageTimes times;
    const int pageCount = kConversations / ChatHistoryLoader::limit;
    for (auto _ : state) {
        state.PauseTiming();
        ChatHistoryView view(
            {.store = store,
             .pages = pages(),
             .runner = [&](std::function<void()> job) { held.push_back(std::move(job)); },
             .scheduler = scheduler,
             .icons = {},
             .fontSize = 13});
        view.resize(400, 600);
        view.show();
        QApplication::processEvents();
        state.ResumeTiming();
        for (int page = 0; page < pageCount; ++page) {
            state.PauseTiming();
            const auto before = residentBytes();
            auto job = std::move(held.front());
            held.pop_front();
            job();
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = threadCpuMs();
            state.ResumeTiming();
            scheduler.runPending();
            // The list lays its rows out and paints them on the next turn
            // of the event loop: that is main-thread work of the page too.
            QApplication::processEvents();
            view.outlineView()->repaint();
            auto* bar = view.outlineView()->verticalScrollBar();
            state.PauseTiming();
            // The first page also lays out and paints the list for the
            // first time; it is measured by the other benchmark.
            if (page > 0) times.add(timer.nsecsElapsed() / 1e6, threadCpuMs() - cpuBefore);
            bytes += residentBytes() - before;
            ++pagesTaken;
            // Scrolled to the end, as the user does, which asks for the next page.
            bar->setValue(bar->maximum());
            if (held.empty()) {
                state.ResumeTiming();
                state.SkipWithError("scrolling to the end asked for no page");
                break;
            }
            state.ResumeTiming();
        }
        state.PauseTiming();
        held.clear();
        state.ResumeTiming();
    }
    times.report(state, std::size_t(pageCount - 1));
    state.counters["kept per page (KiB)"] =
        pagesTaken ? static_cast<double>(bytes) / pagesTaken / 1024.0 : 0.0;
}

BENCHMARK(pressToFirstPagePainted)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(laterPagesOnTheMainThread)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace morlane

int main(int argc, char** argv) {
    const int status = morlane::runQtBenchmarks(argc, argv);
    std::filesystem::remove_all(morlane::benchFolder());
    return status;
}
