// The panel's hot key while a fast reply streams, measured from outside on
// the real program, as a person would meet it: the program is given an
// account on an AI server of the probe's own (HTTPS on loopback, its key in
// the desktop's keyring), a question is typed into its panel and sent, and
// while the server streams the reply at the chosen rate the hot key (through
// the X test extension) puts the panel away and calls it up again, each
// call-up timed to the panel mapped.
//
// usage: morlane_stream_hotkey_probe [--rate CHUNKS_PER_S] [--seconds S] <program> [arguments...]
// prints: rate=<chunks/s> chunks=<n> presses=<n> hotkey_p50_ms=<ms> hotkey_p99_ms=<ms>
//         hotkey_max_ms=<ms> stream_s=<s> exit=<status>
//   target: the call-up under 50 ms p99 at 40,000 chunks a second
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/startup/ProbeAccount.h"
#include "bench/startup/ProbeSupport.h"
#include "bench/startup/XWindowWatch.h"
#include "tests/support/SelfSignedCertificate.h"

namespace {

using namespace morlane::probe;

// The program's panel as mapped now: a viewable window of the program, at
// least panel-sized, among the top-level windows or their children (the
// window manager's frames).
std::optional<xcb_window_t> mappedPanel(xcb_connection_t* x, xcb_window_t root, xcb_atom_t pidAtom,
                                        pid_t child) {
    std::vector<xcb_window_t> windows{root};
    for (int depth = 0; depth < 2; ++depth) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t parent : windows) {
            XReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(x, xcb_query_tree(x, parent), nullptr), &std::free);
            if (!tree) continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                const xcb_window_t window = children[i];
                if (windowPid(x, window, pidAtom) == uint32_t(child) && isViewable(x, window) &&
                    isPanelSized(x, window))
                    return window;
                next.push_back(window);
            }
        }
        windows = std::move(next);
    }
    return std::nullopt;
}

// An AI server whose every chat reply is `chunks` pieces at `rate` a
// second, each write sending what has fallen due.
class PacedServer {
public:
    PacedServer(const std::filesystem::path& folder, int rate, std::size_t chunks)
        : certificate_(morlane::test::writeSelfSignedCertificate(folder)),
          server_(certificate_.certificateFile.c_str(), certificate_.privateKeyFile.c_str()),
          rate_(rate),
          chunks_(chunks) {
        server_.Post("/v1/chat/completions",
                     [this](const httplib::Request&, httplib::Response& out) { answer(out); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~PacedServer() {
        server_.stop();
        thread_.join();
    }

    std::string baseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::string& certificateFile() const { return certificate_.certificateFile; }
    bool asked() const { return started_; }
    bool finished() const { return finished_; }
    double streamSeconds() const { return streamSeconds_; }

private:
    static std::string event(const nlohmann::json& delta, const nlohmann::json& finish) {
        const nlohmann::json chunk = {
            {"id", "chatcmpl-probe"},
            {"object", "chat.completion.chunk"},
            {"created", 1700000000},
            {"model", "gpt-4"},
            {"choices", {{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}}}};
        return "data: " + chunk.dump() + "\n\n";
    }

    void answer(httplib::Response& out) {
        struct Pace {
            std::size_t next = 0;
            Clock::time_point start = Clock::now();
            bool done = false;
        };
        auto pace = std::make_shared<Pace>();
        started_ = true;
        const auto period = std::chrono::nanoseconds(1'000'000'000 / rate_);
        out.set_chunked_content_provider(
            "text/event-stream", [this, pace, period](std::size_t, httplib::DataSink& sink) {
                if (pace->done) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_until(pace->start + period * static_cast<long>(pace->next));
                const auto due = std::min<std::size_t>(
                    static_cast<std::size_t>((Clock::now() - pace->start) / period) + 1, chunks_);
                std::string batch;
                for (; pace->next < due; ++pace->next)
                    batch += event({{"content", "w" + std::to_string(pace->next % 10) + " "}}, {});
                if (pace->next == chunks_) {
                    batch += event(nlohmann::json::object(), "stop") + "data: [DONE]\n\n";
                    pace->done = true;
                    streamSeconds_ =
                        std::chrono::duration<double>(Clock::now() - pace->start).count();
                    finished_ = true;
                }
                return sink.write(batch.data(), batch.size());
            });
    }

    morlane::test::SelfSignedCertificate certificate_;
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
    int rate_;
    std::size_t chunks_;
    std::atomic<bool> started_ = false;
    std::atomic<bool> finished_ = false;
    std::atomic<double> streamSeconds_ = 0;
};

struct Options {
    int rate = 40000;
    double seconds = 8;
    char** program = nullptr;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        if (std::strcmp(argv[i], "--rate") == 0)
            options.rate = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            options.seconds = std::atof(argv[i + 1]);
        else
            return std::nullopt;
    }
    if (i >= argc || options.rate <= 0 || options.seconds <= 0) return std::nullopt;
    options.program = argv + i;
    return options;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Waits for the window manager to give the window the keyboard, as a person
// waits for the caret before typing: keys typed before that go to whatever
// had it.
bool waitForFocus(xcb_connection_t* x, xcb_window_t window, std::chrono::seconds bound) {
    const auto until = Clock::now() + bound;
    while (Clock::now() < until) {
        const XReply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr), &std::free);
        if (focus && focus->focus == window) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: morlane_stream_hotkey_probe [--rate N] [--seconds S] <program> "
                     "[arguments...]\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    const auto folder = std::filesystem::temp_directory_path() /
                        ("morlane-stream-probe-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto chunks = static_cast<std::size_t>(options->rate * options->seconds);
    PacedServer server(folder, options->rate, chunks);
    if (!storeOpenAIAccount(server.baseUrl(), "sk-probe", "stream-hotkey-probe")) return 1;

    const auto display = watchDisplay();
    if (!display) {
        std::fprintf(stderr, "stream-hotkey-probe: no X display\n");
        return 2;
    }
    xcb_connection_t* x = display->x;
    const xcb_window_t root = display->root;
    const xcb_atom_t pidAtom = display->pidAtom;

    ::setenv("SSL_CERT_FILE", server.certificateFile().c_str(), 1);
    const pid_t child = startProgram(options->program, "stream-hotkey-probe");
    const auto stop = [&](int code) {
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
        xcb_disconnect(x);
        std::filesystem::remove_all(folder);
        return code;
    };
    auto panel = waitForPanel(x, pidAtom, child, std::chrono::seconds(60), {});
    const HotKey keys = hotKeyCodes(x);
    if (!panel || !keys.complete()) {
        std::fprintf(stderr, "stream-hotkey-probe: no panel or no hot key codes\n");
        return stop(1);
    }
    waitForHotKeyHeld(*display, keys, std::chrono::seconds(20));

    // Called up by the hot key, the panel takes what is typed.
    press(x, root, keys);
    waitForMapState(x, *panel, false, child, std::chrono::seconds(10), {});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    press(x, root, keys);
    panel = waitForPanel(x, pidAtom, child, std::chrono::seconds(10), {});
    if (!panel || !waitForFocus(x, *panel, std::chrono::seconds(10))) {
        std::fprintf(stderr, "stream-hotkey-probe: the panel did not take the keyboard\n");
        return stop(1);
    }
    if (!run("xdotool type --delay 20 'Stream it' && xdotool key Return")) {
        std::fprintf(stderr, "stream-hotkey-probe: the question could not be typed\n");
        return stop(1);
    }
    const auto asked = Clock::now() + std::chrono::seconds(30);
    while (!server.asked() && Clock::now() < asked)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!server.asked()) {
        std::fprintf(stderr, "stream-hotkey-probe: the question never reached the server\n");
        return stop(1);
    }

    // Away and back again while the reply streams, from 0.3 s into it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<double> times;
    while (!server.finished()) {
        const auto shown = mappedPanel(x, root, pidAtom, child);
        if (!shown) break;
        press(x, root, keys);
        if (!waitForMapState(x, *shown, false, child, std::chrono::seconds(60), {})) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto pressed = Clock::now();
        press(x, root, keys);
        if (!waitForPanel(x, pidAtom, child, std::chrono::seconds(60), {})) break;
        times.push_back(millisecondsSince(pressed));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf(
        "rate=%d chunks=%zu presses=%zu hotkey_p50_ms=%.1f hotkey_p99_ms=%.1f hotkey_max_ms=%.1f "
        "stream_s=%.2f\n",
        options->rate, chunks, times.size(), percentile(times, 0.5), percentile(times, 0.99),
        percentile(times, 1.0), server.streamSeconds());
    return stop(0);
}
