// The conversation page as the program builds it, on a virtual display: the
// chat page controller over the real engine, a database file, the pool of
// reply views (warmed up first, as it is once the panel has shown a reply)
// and an AI server on loopback.
//
//  - Opening a stored conversation of 100 and of 1,000 messages (mixed
//    lengths, reply heights stored): from the tab's creation to its first
//    screen laid out, every reply row in it having handed its text to its
//    Markdown view. Also counted: the rows with cells and the reply views in
//    use, which must not depend on the length of the conversation.
//  - Twenty tabs of stored replies opened one after the other: the reply
//    views in use and made then, against one tab.
//  - Scrolling up through 1,000 stored messages a step every frame: the main
//    thread's work per frame.
//  - A reply streamed by the server for two seconds at 300, 5,000 and 40,000
//    chunks a second: the main thread's work per frame (all events it
//    handles, bucketed into 1/60 s frames; by the clock and by processor
//    time), the longest single event, the renders the reply's page ran
//    against the frames that passed (and the page's own time for each, and
//    how many were handed the whole text rather than its new end), how long
//    a key press in the message field waits to be handled while the reply
//    streams (one every 25 ms), and how long after the server sent the last
//    chunk the page rendered the whole reply. Targets: frame p99 < 16 ms,
//    key press p99 < 50 ms, whole reply rendered < 100 ms after the last
//    chunk.
//
// Run bench/ui/run-conversation-bench.sh (a Release build, xvfb-run).

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai-client/CurlURLSession.h"
#include "conversation/ChatInputBar.h"
#include "conversation/ChatLeftCell.h"
#include "conversation/ChatListView.h"
#include "conversation/MessageListView.h"
#include "conversation/MessageRowCell.h"
#include "conversation/PlaceholderTextView.h"
#include "conversation/ThumbnailGenerator.h"
#include "conversation/markdown/ContentWebView.h"
#include "conversation/markdown/MarkdownWebView.h"
#include "conversation/markdown/PageScriptRunner.h"
#include "conversation/markdown/WebEngineArguments.h"
#include "conversation/markdown/WebViewPool.h"
#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatClientFactory.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatReplies.h"
#include "engine/ChatStore.h"
#include "engine/ChatTabs.h"
#include "engine/ChatViewModel.h"
#include "engine/EventBus.h"
#include "engine/TokenCounter.h"
#include "platform/FileUrl.h"
#include "platform/InMemoryDefaults.h"
#include "platform/InMemorySecretStore.h"
#include "platform/NotificationCenter.h"
#include "platform/Uuid.h"
#include "platform/qt/QtScheduler.h"
#include "shell/ChatPageViewController.h"
#include "shell/core/AppStore.h"
#include "shell/core/HotKeyBus.h"
#include "store/AppDatabase.h"
#include "store/ChatConversation.h"
#include "store/Databasable.h"
#include "store/ImageCache.h"
#include "store/ImageLoader.h"
#include "tests/shell/ConversationDesk.h"
#include "tests/store/StoreDoubles.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tokenizer/TokenCalculator.h"
#include "tokenizer/Tokenizer.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {
namespace {

using Clock = std::chrono::steady_clock;
using MessagePtr = std::shared_ptr<ChatMessage>;

constexpr double kFrameSeconds = 1.0 / 60.0;

double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

// ---- the main thread's work ---------------------------------------------------

// Every event the main thread handles at the top of its loop, timed by the
// clock and by the thread's processor time (on a busy machine the clock also
// counts the time the thread waited for a processor). Nested deliveries are
// part of their outer one.
class TimedApplication final : public QApplication {
public:
    struct Busy {
        Clock::time_point start;
        Clock::time_point end;
        double cpu = 0;
        // What it was: the receiver's class and the event's type.
        const char* receiver = "";
        int type = 0;
    };

    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        // Other threads' events are theirs; only the main thread counts.
        if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
        if (!recording_ || depth_ > 0) return nested(receiver, event);
        const char* name = receiver->metaObject()->className();
        const int type = static_cast<int>(event->type());
        const auto start = Clock::now();
        const double cpu = threadSeconds();
        const bool handled = nested(receiver, event);
        busy_.push_back({start, Clock::now(), threadSeconds() - cpu, name, type});
        return handled;
    }

    void record() {
        busy_.clear();
        recording_ = true;
    }
    std::vector<Busy> stop() {
        recording_ = false;
        return std::move(busy_);
    }

private:
    bool nested(QObject* receiver, QEvent* event) {
        ++depth_;
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{depth_};
        return QApplication::notify(receiver, event);
    }

    bool recording_ = false;
    int depth_ = 0;
    std::vector<Busy> busy_;
};

// The busy time of each 1/60 s frame from `from` to `to`, by the clock and
// by processor time (an event's processor time is shared among the frames
// it overlaps as its clock time is).
struct Frames {
    std::vector<double> clockMs;
    std::vector<double> cpuMs;
    double longestEventMs = 0;
    double longestEventCpuMs = 0;
    std::string longestEvent;
    double busySeconds = 0;
    double cpuSeconds = 0;
};

Frames framesOf(const std::vector<TimedApplication::Busy>& busy, Clock::time_point from,
                Clock::time_point to) {
    const auto seconds = [&](Clock::time_point t) {
        return std::chrono::duration<double>(t - from).count();
    };
    const auto count = static_cast<std::size_t>(std::ceil(seconds(to) / kFrameSeconds));
    Frames frames;
    frames.clockMs.assign(count, 0);
    frames.cpuMs.assign(count, 0);
    for (const auto& b : busy) {
        const double start = std::max(0.0, seconds(b.start));
        const double end = std::min(seconds(to), seconds(b.end));
        const double length = seconds(b.end) - seconds(b.start);
        if (length * 1000 > frames.longestEventMs) {
            frames.longestEventMs = length * 1000;
            frames.longestEvent = std::string(b.receiver) + " event " + std::to_string(b.type);
        }
        frames.longestEventCpuMs = std::max(frames.longestEventCpuMs, b.cpu * 1000);
        frames.busySeconds += length;
        frames.cpuSeconds += b.cpu;
        if (end <= start) continue;
        for (auto f = static_cast<std::size_t>(start / kFrameSeconds);
             f < count && f * kFrameSeconds < end; ++f) {
            const double overlap =
                std::min(end, (f + 1) * kFrameSeconds) - std::max(start, f * kFrameSeconds);
            if (overlap <= 0) continue;
            frames.clockMs[f] += overlap * 1000;
            if (length > 0) frames.cpuMs[f] += b.cpu * overlap / length * 1000;
        }
    }
    return frames;
}

TimedApplication& application() {
    return *static_cast<TimedApplication*>(QCoreApplication::instance());
}

bool waitUntil(const std::function<bool()>& done, int milliseconds = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// ---- what is shown -------------------------------------------------------------

// Replies of a few lines to a few screens, in Markdown as models write it.
std::string replyText(std::size_t size, int n) {
    static const char* sections[] = {
        "## Step {n}\n\nThe function below reads the file **once** and keeps only what it "
        "needs, so memory stays flat even for large inputs. See `parse` for the details.\n\n",
        "```cpp\nstd::vector<Row> parse(std::istream& in) {\n    std::vector<Row> rows;\n"
        "    for (std::string line; std::getline(in, line);) {\n        if (line.empty()) "
        "continue;\n        rows.push_back(Row::from(line));\n    }\n    return rows;\n}\n```\n\n",
        "- keeps the order of the rows\n- skips empty lines\n  - and lines with only blanks\n"
        "- fails on the first malformed row\n\n",
        "| input | rows | time |\n|---|--:|--:|\n| 1 MB | 12,000 | 8 ms |\n| 10 MB | 120,000 "
        "| 71 ms |\n\n",
    };
    std::string text;
    for (int k = n; text.size() < size; ++k) {
        std::string section = sections[k % 4];
        if (auto at = section.find("{n}"); at != std::string::npos)
            section.replace(at, 3, std::to_string(k));
        text += section;
    }
    text.resize(size);
    return text;
}

// A conversation of `count` messages, questions and replies in turn; the
// pattern repeats every ten messages counted from the end, so conversations
// of any length end alike. Replies are loaded, with heights as measured at
// font size 13 in a page this wide.
std::vector<ChatMessage> storedMessages(const std::string& conversationId, int count) {
    static const std::size_t replySizes[] = {240, 1800, 600, 4200, 900};
    static const std::size_t questionSizes[] = {40, 320, 90, 12, 700};
    std::vector<ChatMessage> messages;
    const auto base = std::chrono::system_clock::now() - std::chrono::hours(24 * 30);
    for (int i = 0; i < count; ++i) {
        const int fromEnd = count - 1 - i;
        const bool reply = fromEnd % 2 == 0;
        const std::size_t kind = static_cast<std::size_t>(fromEnd / 2 % 5);
        std::string text = reply ? replyText(replySizes[kind], i)
                                 : std::string(questionSizes[kind], 'q') + " #" + std::to_string(i);
        ChatMessage m(conversationId + "-" + std::to_string(i), std::nullopt, conversationId,
                      reply ? Chat::Role::assistant : Chat::Role::user, std::move(text),
                      base + std::chrono::seconds(i), 40, 13, {}, false);
        if (reply) {
            m.isLoaded = true;
            // About 21 px a line of 80 characters, code and tables taller.
            m.markdownH = std::max(
                57.0, std::ceil(static_cast<double>(m.content.size()) / 80.0) * 21.0 * 1.3 + 24.0);
        }
        messages.push_back(std::move(m));
    }
    return messages;
}

// ---- an AI server that keeps its pace ----------------------------------------

// Answers every chat request with the reply's pieces, one event each, at a
// steady rate, then the finishing chunk and the end marker. At rates above
// what a sleep can pace one by one, each write sends the events that have
// fallen due since the last.
class PacedServer {
public:
    explicit PacedServer(const std::filesystem::path& folder)
        : certificate_(test::writeSelfSignedCertificate(folder)),
          server_(certificate_.certificateFile.c_str(), certificate_.privateKeyFile.c_str()) {
        server_.Post(
            "/v1/chat/completions",
            [this](const httplib::Request&, httplib::Response& response) { answer(response); });
        // Each write goes out at once, as a streaming service's do: held back
        // for the reader's acknowledgement of the one before (Nagle), the
        // last event left up to 40 ms after it was noted as sent.
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~PacedServer() {
        server_.stop();
        thread_.join();
    }

    void setPieces(std::vector<std::string> pieces, int chunksPerSecond = 300) {
        pieces_ = std::move(pieces);
        chunksPerSecond_ = chunksPerSecond;
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    const std::string& certificateFile() const { return certificate_.certificateFile; }
    // When the last reply's finishing chunk went out (system clock, for the
    // reply page's own clock).
    std::chrono::system_clock::time_point lastChunkSent() const {
        std::lock_guard lock(mutex_);
        return lastChunkSent_;
    }

private:
    static std::string event(const nlohmann::json& delta, const nlohmann::json& finish) {
        const nlohmann::json chunk = {
            {"id", "chatcmpl-bench"},
            {"object", "chat.completion.chunk"},
            {"created", 1700000000},
            {"model", "gpt-4"},
            {"choices", {{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}}}};
        return "data: " + chunk.dump() + "\n\n";
    }

    void answer(httplib::Response& response) {
        struct Pace {
            std::vector<std::string> events;
            std::size_t next = 0;
            Clock::time_point start;
            bool finishSent = false;
        };
        auto pace = std::make_shared<Pace>();
        for (const auto& piece : pieces_) pace->events.push_back(event({{"content", piece}}, {}));
        pace->events.push_back(event(nlohmann::json::object(), "stop"));
        pace->events.push_back("data: [DONE]\n\n");
        pace->start = Clock::now();
        const auto period = std::chrono::nanoseconds(1'000'000'000 / chunksPerSecond_);
        response.set_chunked_content_provider(
            "text/event-stream", [this, pace, period](std::size_t, httplib::DataSink& sink) {
                if (pace->next == pace->events.size()) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_until(pace->start + period * static_cast<long>(pace->next));
                const auto due =
                    static_cast<std::size_t>((Clock::now() - pace->start) / period) + 1;
                std::string out;
                const std::size_t last = std::min(due, pace->events.size());
                for (; pace->next < last; ++pace->next) out += pace->events[pace->next];
                const bool written = sink.write(out.data(), out.size());
                // The finishing chunk is the one before the end marker.
                if (!pace->finishSent && pace->next + 1 >= pace->events.size()) {
                    pace->finishSent = true;
                    std::lock_guard lock(mutex_);
                    lastChunkSent_ = std::chrono::system_clock::now();
                }
                return written;
            });
    }

    test::SelfSignedCertificate certificate_;
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
    std::vector<std::string> pieces_;
    int chunksPerSecond_ = 300;
    mutable std::mutex mutex_;
    std::chrono::system_clock::time_point lastChunkSent_;
};

// ---- the program's parts -------------------------------------------------------

std::filesystem::path benchFolder() {
    static const auto folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("morlane-conversation-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

std::shared_ptr<const Encoding> chatEncoding() {
    static Tokenizer tokenizer(Tokenizer::defaultDataFolder());
    return tokenizer.encodingForModel("gpt-4");
}

// What the benchmark gives the desk: a folder, the paced AI server and the
// real tokenizer's counts.
struct BenchServer {
    std::filesystem::path folder = [] {
        auto folder = benchFolder() / makeUuidString();
        std::filesystem::create_directories(folder);
        return folder;
    }();
    PacedServer server{folder};
    TokenCalculator calculator{[] { return chatEncoding(); }, [](auto job) { job(); }};
    CalculatorTokenCounter tokens{calculator};
};

// The panel's content as the application builds it (see ConversationDesk).
struct Desk : BenchServer, test::ConversationDesk {
    // The desk's engine counts with the real tokenizer, not with its
    // harness's own counter.
    using BenchServer::tokens;

    Desk()
        : ConversationDesk({.folder = folder,
                            .host = server.host(),
                            .session = std::make_shared<CurlURLSession>(
                                CurlURLSession::Options{.caFile = server.certificateFile()}),
                            .tokens = tokens}) {
        open({640, 720});
    }

    // Views made, loaded, shown in the panel and given back, up to what the
    // pool keeps: as after the panel has shown replies before.
    void warmPool() {
        std::vector<std::unique_ptr<QObject>> holders;
        std::vector<MarkdownView*> views;
        for (std::size_t i = 0; i < ViewPoolBook::kDefaultFreeLimit; ++i) {
            holders.push_back(std::make_unique<QObject>());
            views.push_back(pool.dequeueWebView(holders.back().get()));
            views.back()->setParent(window);
            views.back()->setGeometry(0, 0, 560, 200);
            views.back()->show();
        }
        waitUntil([&] {
            return std::ranges::all_of(views, [](MarkdownView* v) { return v->pageLoaded(); });
        });
        settle(300);
        for (MarkdownView* view : views) {
            view->hide();
            view->setParent(nullptr);
        }
        holders.clear();
        pool.collectDetachedWebViews();
    }

    // A stored conversation of `count` messages, read back from the file.
    std::shared_ptr<ChatConversation> storedConversation(int count, double* readSeconds = nullptr) {
        const ChatAssistant assistant = model->library()->assistants().value().at(0);
        auto conversation = std::make_shared<ChatConversation>(assistant);
        Databasable<ChatConversation>::saveAll(*db, std::vector{conversation},
                                               SaveDatabaseConfiguration::standard);
        Databasable<ChatMessage>::saveAll(*db, storedMessages(conversation->id, count),
                                          SaveDatabaseConfiguration::standard);
        const auto start = Clock::now();
        // The newest conversation is the one just stored.
        auto read = ChatConversation::fetchPage(*db, 0, 1);
        if (readSeconds) *readSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (read.empty() || read[0]->id != conversation->id) return nullptr;
        return read[0];
    }
};

// The page's first screen is laid out and every reply row in it has handed
// its text to its Markdown view.
bool firstScreenReady(ChatListView& page) {
    if (!page.isVisible()) return false;
    const auto& cells = page.listView()->liveCells();
    if (cells.empty()) return false;
    return std::ranges::all_of(cells, [](const auto& entry) {
        const auto* row = static_cast<const MessageRowCell*>(entry.second);
        const ChatLeftCell* reply = row->replyCell();
        if (!reply) return true;
        return reply->message() && reply->markdownView() &&
               reply->markdownView()->currentContent() == reply->message()->content;
    });
}

// The conversation in a new tab, once its first screen is ready and has
// settled; null when it never was.
ChatListView* openInNewTab(Desk& desk, const std::shared_ptr<ChatConversation>& conversation) {
    const PageBarItem tab{.prompt = conversation->prompt, .conversation = conversation};
    desk.model->tabs()->addTabItem(tab);
    const bool ready = waitUntil([&] {
        ChatListView* page = desk.page();
        return page && page->tabItem().id == tab.id && firstScreenReady(*page);
    });
    if (!ready) return nullptr;
    settle(300);
    return desk.page();
}

std::size_t replyCells(ChatListView& page) {
    return static_cast<std::size_t>(
        std::ranges::count_if(page.listView()->liveCells(), [](const auto& entry) {
            return static_cast<const MessageRowCell*>(entry.second)->replyCell() != nullptr;
        }));
}

// ---- opening a long conversation --------------------------------------------

void BM_OpenStoredConversation(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Desk desk;
    desk.warmPool();
    double readSeconds = 0;
    const auto conversation = desk.storedConversation(count, &readSeconds);
    if (!conversation || conversation->messages.size() != static_cast<std::size_t>(count)) {
        state.SkipWithError("the conversation did not read back whole");
        return;
    }
    const std::size_t warm = desk.pool.madeCount();
    std::vector<double> times;
    std::size_t cells = 0, replies = 0, inUse = 0, made = 0;
    bool atEnd = false;
    for (auto _ : state) {
        const PageBarItem tab{.prompt = conversation->prompt, .conversation = conversation};
        const std::size_t madeBefore = desk.pool.madeCount();
        QElapsedTimer timer;
        timer.start();
        desk.model->tabs()->addTabItem(tab);
        const bool ready = waitUntil([&] {
            ChatListView* page = desk.page();
            return page && page->tabItem().id == tab.id && firstScreenReady(*page);
        });
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (!ready) {
            state.SkipWithError("the first screen was never ready");
            return;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        settle(300);
        ChatListView& page = *desk.page();
        desk.pool.collectDetachedWebViews();
        cells = page.listView()->liveCells().size();
        replies = replyCells(page);
        inUse = desk.pool.inUseCount();
        made = desk.pool.madeCount() - madeBefore;
        auto* bar = page.listView()->verticalScrollBar();
        atEnd = bar->value() >= bar->maximum() - 1;
        // Closed again; its views go back to the pool.
        desk.model->tabs()->removeTabItem(tab);
        waitUntil([&] { return desk.window->tabViewController()->page(tab.id) == nullptr; });
        settle(400);
        desk.pool.collectDetachedWebViews();
    }
    state.counters["messages"] = count;
    state.counters["read_from_file_ms"] = readSeconds * 1000;
    state.counters["open_first_ms"] = times.empty() ? 0 : times.front();
    state.counters["open_median_ms"] = percentile(times, 0.5);
    state.counters["open_max_ms"] = percentile(times, 1.0);
    state.counters["live_cells"] = static_cast<double>(cells);
    state.counters["reply_cells"] = static_cast<double>(replies);
    state.counters["views_in_use"] = static_cast<double>(inUse);
    state.counters["views_made_while_open"] = static_cast<double>(made);
    state.counters["views_warmed"] = static_cast<double>(warm);
    state.counters["opened_at_end"] = atEnd ? 1 : 0;
}
BENCHMARK(BM_OpenStoredConversation)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- twenty tabs -----------------------------------------------------------------

void BM_TwentyTabs(benchmark::State& state) {
    constexpr int kTabs = 20;
    Desk desk;
    desk.warmPool();
    std::vector<std::shared_ptr<ChatConversation>> conversations;
    for (int i = 0; i < kTabs; ++i) conversations.push_back(desk.storedConversation(60));
    if (std::ranges::any_of(conversations, [](const auto& c) { return !c; })) {
        state.SkipWithError("a conversation did not read back");
        return;
    }
    std::size_t oneInUse = 0, oneMade = 0, allInUse = 0, allMade = 0, hiddenCells = 0;
    std::vector<double> switches;
    for (auto _ : state) {
        const std::size_t madeBefore = desk.pool.madeCount();
        std::vector<PageBarItem> tabs;
        for (int i = 0; i < kTabs; ++i) {
            tabs.push_back({.prompt = conversations[i]->prompt, .conversation = conversations[i]});
            QElapsedTimer timer;
            timer.start();
            desk.model->tabs()->addTabItem(tabs.back());
            const bool ready = waitUntil([&] {
                ChatListView* page = desk.page();
                return page && page->tabItem().id == tabs.back().id && firstScreenReady(*page);
            });
            if (!ready) {
                state.SkipWithError("a tab's first screen was never ready");
                return;
            }
            switches.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            settle(100);
            desk.pool.collectDetachedWebViews();
            if (i == 0) {
                oneInUse = desk.pool.inUseCount();
                oneMade = desk.pool.madeCount() - madeBefore;
            }
        }
        settle(300);
        desk.pool.collectDetachedWebViews();
        allInUse = desk.pool.inUseCount();
        allMade = desk.pool.madeCount() - madeBefore;
        hiddenCells = 0;
        for (std::size_t i = 0; i + 1 < tabs.size(); ++i) {
            auto* page =
                static_cast<ChatListView*>(desk.window->tabViewController()->page(tabs[i].id));
            if (page) hiddenCells += page->listView()->cellCount();
        }
        state.SetIterationTime(1);
        for (const auto& tab : tabs) desk.model->tabs()->removeTabItem(tab);
        settle(400);
        desk.pool.collectDetachedWebViews();
    }
    state.counters["views_in_use_one_tab"] = static_cast<double>(oneInUse);
    state.counters["views_in_use_20_tabs"] = static_cast<double>(allInUse);
    state.counters["views_made_one_tab"] = static_cast<double>(oneMade);
    state.counters["views_made_20_tabs"] = static_cast<double>(allMade);
    state.counters["cells_of_hidden_tabs"] = static_cast<double>(hiddenCells);
    state.counters["new_tab_median_ms"] = percentile(switches, 0.5);
    state.counters["new_tab_max_ms"] = percentile(switches, 1.0);
}
BENCHMARK(BM_TwentyTabs)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- scrolling a long conversation ---------------------------------------------

// A reader scrolling up through a stored conversation at a steady pace, a
// step every frame: the main thread's work per frame as rows come into view,
// take cells and their replies' pages, and leave again.
void BM_ScrollingALongConversation(benchmark::State& state) {
    const int pixelsPerFrame = static_cast<int>(state.range(0));
    Desk desk;
    desk.warmPool();
    const auto conversation = desk.storedConversation(1000);
    if (!conversation) {
        state.SkipWithError("the conversation did not read back");
        return;
    }
    ChatListView* shown = openInNewTab(desk, conversation);
    if (!shown) {
        state.SkipWithError("the first screen was never ready");
        return;
    }
    ChatListView& page = *shown;
    auto* bar = page.listView()->verticalScrollBar();

    Frames frames;
    int scrolled = 0;
    std::size_t made = 0;
    for (auto _ : state) {
        const std::size_t madeBefore = desk.pool.madeCount();
        const int from = bar->value();
        constexpr int kFrames = 240;
        int step = 0;
        QTimer pace;
        pace.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pace, &QTimer::timeout, [&] {
            bar->setValue(bar->value() - pixelsPerFrame);
            ++step;
        });
        application().record();
        const auto start = Clock::now();
        pace.start(static_cast<int>(kFrameSeconds * 1000));
        waitUntil([&] { return step >= kFrames || bar->value() == 0; });
        pace.stop();
        settle(200);
        const auto end = Clock::now();
        frames = framesOf(application().stop(), start, end);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        scrolled = from - bar->value();
        made = desk.pool.madeCount() - madeBefore;
    }
    state.counters["pixels_per_frame"] = pixelsPerFrame;
    state.counters["scrolled_px"] = scrolled;
    state.counters["frame_cpu_p50_ms"] = percentile(frames.cpuMs, 0.5);
    state.counters["frame_cpu_p99_ms"] = percentile(frames.cpuMs, 0.99);
    state.counters["frame_cpu_max_ms"] = percentile(frames.cpuMs, 1.0);
    state.counters["frame_busy_p99_ms"] = percentile(frames.clockMs, 0.99);
    state.counters["longest_event_cpu_ms"] = frames.longestEventCpuMs;
    state.counters["views_made"] = static_cast<double>(made);
    state.SetLabel("longest: " + frames.longestEvent);
}
BENCHMARK(BM_ScrollingALongConversation)
    ->Arg(20)
    ->Arg(60)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- a reply streamed at 300 to 40,000 chunks a second ------------------------------

// The reply's pieces as a model sends them: a few characters each.
std::vector<std::string> replyPieces(std::size_t count) {
    const std::string text = replyText(count * 4, 1);
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < text.size(); at += 4) pieces.push_back(text.substr(at, 4));
    return pieces;
}

QVariant runScript(MarkdownWebView& view, const QString& script) {
    std::optional<QVariant> result;
    view.webview()->page()->runJavaScript(script, PageScriptRunner::kPageWorld,
                                          [&](const QVariant& v) { result = v; });
    waitUntil([&] { return result.has_value(); }, 10000);
    return result.value_or(QVariant());
}

// The reply page notes the time of every render it runs (of a whole text or
// of a continued one), how long the render's script took and how many
// characters it was handed, and by the system clock when it had rendered
// the whole reply of `length` characters.
QString countRenders(std::size_t length) {
    return QStringLiteral(
               "(function () { window.__renderTimes = []; window.__renderMs = [];"
               " window.__wholeTexts = 0; window.__wholeAt = 0;"
               " const render = window.__render || markdownPreview; window.__render = render;"
               " const append = window.__append || markdownAppend; window.__append = append;"
               " const rendered = (length, started) => { const now = performance.now();"
               " window.__renderTimes.push(now); window.__renderMs.push(now - started);"
               " if (length === %1 && !window.__wholeAt) window.__wholeAt = Date.now(); };"
               " window.markdownPreview = (t) => { const s = performance.now(); render(t);"
               " if (t.length > 0) window.__wholeTexts++; rendered(t.length, s); };"
               " window.markdownAppend = (t, n) => { const s = performance.now(); append(t, n);"
               " rendered(n + t.length, s); };"
               " return 1; })()")
        .arg(length);
}

// Key presses in the message field at a steady pace, each timed from its
// posting to its handling: the wait a person typing while the reply streams
// feels.
class KeyPresses : public QObject {
public:
    explicit KeyPresses(QWidget* field) : field_(field) {
        field_->installEventFilter(this);
        pace_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pace_, &QTimer::timeout, this, [this] { press(); });
    }
    void start() { pace_.start(25); }
    void stop() { pace_.stop(); }
    const std::vector<double>& waitsMs() const { return waits_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field_ && event->type() == QEvent::KeyPress && !posted_.empty()) {
            waits_.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - posted_.front()).count());
            posted_.erase(posted_.begin());
        }
        return false;
    }

private:
    void press() {
        posted_.push_back(Clock::now());
        QCoreApplication::postEvent(
            field_, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier));
        QCoreApplication::postEvent(
            field_, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier));
    }

    QWidget* field_;
    QTimer pace_;
    std::vector<Clock::time_point> posted_;
    std::vector<double> waits_;
};

void BM_StreamedReplyOnThePage(benchmark::State& state) {
    const auto rate = static_cast<int>(state.range(0));
    const auto chunks = static_cast<std::size_t>(state.range(1));
    Desk desk;
    desk.warmPool();
    // A conversation with a history above the reply, as replies usually have.
    const auto conversation = desk.storedConversation(40);
    if (!conversation) {
        state.SkipWithError("the conversation did not read back");
        return;
    }
    desk.server.setPieces(replyPieces(chunks), rate);
    ChatListView* shown = openInNewTab(desk, conversation);
    if (!shown) {
        state.SkipWithError("the first screen was never ready");
        return;
    }
    ChatListView& page = *shown;

    Frames frames;
    double seconds = 0, renders = 0, minGapMs = 0, medianGapMs = 0, wholeAfterMs = -1;
    double wholeTexts = 0;
    std::vector<double> renderMs;
    bool followed = false, whole = false;
    KeyPresses keys(page.inputBar()->textView());
    const std::size_t replyLength = chunks * 4;
    for (auto _ : state) {
        const std::size_t before = conversation->messages.size();
        application().record();
        const auto start = Clock::now();
        page.inputBar()->textView()->setPlainText(QStringLiteral("Show me the parser again"));
        page.inputBar()->sendInput();
        keys.start();
        // The reply's row, once it has one, counts its renders.
        MarkdownWebView* view = nullptr;
        const bool ended = waitUntil(
            [&] {
                if (!view && conversation->messages.size() == before + 2) {
                    for (const auto& [row, cell] : page.listView()->liveCells()) {
                        auto* reply = static_cast<MessageRowCell*>(cell)->replyCell();
                        if (reply && reply->message() == conversation->messages.back())
                            view = dynamic_cast<MarkdownWebView*>(reply->markdownView());
                    }
                    if (view)
                        view->webview()->page()->runJavaScript(countRenders(replyLength),
                                                               PageScriptRunner::kPageWorld);
                }
                return conversation->messages.size() == before + 2 &&
                       conversation->messages.back()->isLoaded &&
                       !desk.model->replies()->loadingMessages().value().contains(conversation->id);
            },
            120000);
        keys.stop();
        // The last render lands within a frame or two.
        settle(200);
        const auto end = Clock::now();
        const auto busy = application().stop();
        if (!ended || !view) {
            state.SkipWithError("the reply never ended on the page");
            return;
        }
        seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        frames = framesOf(busy, start, end);
        const QVariantList times =
            runScript(*view, QStringLiteral("window.__renderTimes || []")).toList();
        renders = times.size();
        std::vector<double> gaps;
        for (qsizetype i = 1; i < times.size(); ++i)
            gaps.push_back(times[i].toDouble() - times[i - 1].toDouble());
        minGapMs = gaps.empty() ? 0 : *std::ranges::min_element(gaps);
        renderMs.clear();
        for (const QVariant& ms :
             runScript(*view, QStringLiteral("window.__renderMs || []")).toList())
            renderMs.push_back(ms.toDouble());
        wholeTexts = runScript(*view, QStringLiteral("window.__wholeTexts || 0")).toDouble();
        // The whole reply may render a while after the stream's end.
        waitUntil(
            [&] {
                return runScript(*view, QStringLiteral("window.__wholeAt || 0")).toDouble() > 0;
            },
            30000);
        const double wholeAt = runScript(*view, QStringLiteral("window.__wholeAt || 0")).toDouble();
        const double sentAt = std::chrono::duration<double, std::milli>(
                                  desk.server.lastChunkSent().time_since_epoch())
                                  .count();
        wholeAfterMs = wholeAt > 0 ? wholeAt - sentAt : -1;
        medianGapMs = percentile(gaps, 0.5);
        whole = view->currentContent() == conversation->messages.back()->content &&
                conversation->messages.back()->content.size() > chunks * 3;
        auto* bar = page.listView()->verticalScrollBar();
        followed = bar->value() >= bar->maximum() - 1;
    }
    state.counters["chunks_per_s"] = rate;
    state.counters["chunks"] = static_cast<double>(chunks);
    state.counters["frames"] = static_cast<double>(frames.clockMs.size());
    state.counters["frame_busy_p50_ms"] = percentile(frames.clockMs, 0.5);
    state.counters["frame_busy_p99_ms"] = percentile(frames.clockMs, 0.99);
    state.counters["frame_busy_max_ms"] = percentile(frames.clockMs, 1.0);
    state.counters["frame_cpu_p50_ms"] = percentile(frames.cpuMs, 0.5);
    state.counters["frame_cpu_p99_ms"] = percentile(frames.cpuMs, 0.99);
    state.counters["frame_cpu_max_ms"] = percentile(frames.cpuMs, 1.0);
    state.counters["longest_event_ms"] = frames.longestEventMs;
    state.counters["longest_event_cpu_ms"] = frames.longestEventCpuMs;
    state.counters["main_busy_share"] = frames.busySeconds / std::max(1e-9, seconds);
    state.counters["main_cpu_share"] = frames.cpuSeconds / std::max(1e-9, seconds);
    state.SetLabel("longest: " + frames.longestEvent);
    state.counters["page_renders"] = renders;
    state.counters["renders_per_frame"] = renders / std::max(1.0, seconds / kFrameSeconds);
    state.counters["render_script_p50_ms"] = percentile(renderMs, 0.5);
    state.counters["render_script_max_ms"] = percentile(renderMs, 1.0);
    state.counters["page_whole_texts"] = wholeTexts;
    state.counters["render_gap_min_ms"] = minGapMs;
    state.counters["render_gap_median_ms"] = medianGapMs;
    state.counters["reply_shown_whole"] = whole ? 1 : 0;
    state.counters["whole_rendered_after_last_chunk_ms"] = wholeAfterMs;
    state.counters["key_presses"] = static_cast<double>(keys.waitsMs().size());
    state.counters["key_wait_p50_ms"] = percentile(keys.waitsMs(), 0.5);
    state.counters["key_wait_p99_ms"] = percentile(keys.waitsMs(), 0.99);
    state.counters["key_wait_max_ms"] = percentile(keys.waitsMs(), 1.0);
    state.counters["end_in_view"] = followed ? 1 : 0;
}
// Two seconds of streaming at each rate.
BENCHMARK(BM_StreamedReplyOnThePage)
    ->Args({300, 600})
    ->Args({5000, 10000})
    ->Args({40000, 80000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morlane

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The web engine runs as it does in the program.
    morlane::ArgumentsWithWebEngineSwitches arguments(argc, argv);
    morlane::TimedApplication application(arguments.argc(), arguments.argv());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(morlane::benchFolder());
    return 0;
}
