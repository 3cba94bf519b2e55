// Starts the desktop program as a new user and measures, from outside, the
// proportional set size (PSS) of its whole process tree (the program, the
// web engine's zygotes and renderers) as tabs open and close:
//  - one tab with a short reply;
//  - twenty tabs with a short reply each;
//  - back to one tab, some seconds after closing the other nineteen.
// Replies come from an OpenAI-style server on loopback (HTTPS, its own
// authority given through SSL_CERT_FILE) whose account the probe stores in
// the desktop's keyring. Keys and clicks go through xdotool, as a person's
// would: the new-tab hot key, the question typed, Return, and the close
// button of the first tab (at --close-at, the panel's coordinates).
//
// usage: morlane_tab_memory_probe [--tabs N] [--settle-seconds S]
//            [--close-at X,Y] <program> [arguments...]
// prints: a line per moment with each process's PSS/private kB, then
//         one_kb=<kB> many_kb=<kB> back_kb=<kB> (and their ratios)
//         private_kb=<at one>/<at many>/<back>
//         engine_processes=<at one>/<at many>/<back> tabs=<N>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <httplib.h>
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// A short reply, streamed as an OpenAI-style server streams it.
std::string replyBody() {
    std::string body;
    for (const char* piece : {"Sure", ", here", " is a", " **short**", " reply."}) {
        body +=
            R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","created":1700000000,"model":"gpt-3.5-turbo","choices":[{"index":0,"delta":{"content":")";
        body += piece;
        body += R"("},"finish_reason":null}]})"
                "\n\n";
    }
    return body + "data: [DONE]\n\n";
}

class Server {
public:
    explicit Server(const morlane::test::SelfSignedCertificate& files)
        : server_(files.certificateFile.c_str(), files.privateKeyFile.c_str()) {
        server_.Post("/v1/chat/completions",
                     [this](const httplib::Request&, httplib::Response& out) {
                         out.set_content(replyBody(), "text/event-stream");
                         ++answered_;
                     });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
        server_.stop();
        thread_.join();
    }
    std::string baseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }
    int answered() const { return answered_; }

private:
    httplib::SSLServer server_;
    std::atomic<int> answered_ = 0;
    int port_ = 0;
    std::thread thread_;
};

// The tree at one moment: its totals, how many of its processes are the
// web engine's (zygotes, renderers, the GPU and utility processes), and a
// line per process to tell which one holds what.
struct Snapshot {
    long pssKilobytes = 0;
    long privateKilobytes = 0;
    int engineProcesses = 0;
    std::string perProcess;
};

Snapshot snapshot(pid_t root) {
    Snapshot taken;
    for (const auto& process : treeMemory(root)) {
        taken.pssKilobytes += process.pssKilobytes;
        taken.privateKilobytes += process.privateKilobytes;
        std::error_code error;
        const auto exe =
            std::filesystem::read_symlink("/proc/" + std::to_string(process.pid) + "/exe", error);
        if (!error && exe.filename() == "QtWebEngineProcess") ++taken.engineProcesses;
        taken.perProcess += " " + process.kind + "=" + std::to_string(process.pssKilobytes) + "/" +
                            std::to_string(process.privateKilobytes);
    }
    return taken;
}

bool hasRenderer(pid_t root) {
    const auto tree = treeMemory(root);
    return std::ranges::any_of(tree,
                               [](const auto& process) { return process.kind == "renderer"; });
}

bool xdotool(const std::string& arguments) {
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

template <class Condition>
bool pollUntil(Condition condition, std::chrono::seconds bound) {
    const auto until = Clock::now() + bound;
    while (!condition()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void settle(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The window as a PPM picture (24-bit TrueColor displays only, as the
// virtual one is).
void writeScreen(xcb_connection_t* x, xcb_window_t window, const char* path) {
    XReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr), &std::free);
    if (!geometry) return;
    XReply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(x,
                            xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          geometry->width, geometry->height, ~0u),
                            nullptr),
        &std::free);
    if (!image) return;
    const uint8_t* pixels = xcb_get_image_data(image.get());
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << geometry->width << " " << geometry->height << "\n255\n";
    for (int i = 0; i < geometry->width * geometry->height; ++i) {
        const char rgb[3] = {char(pixels[4 * i + 2]), char(pixels[4 * i + 1]), char(pixels[4 * i])};
        out.write(rgb, 3);
    }
}

// The program's panel as it is now: its window is made anew when the
// first reply view joins it.
std::optional<xcb_window_t> currentPanel(xcb_connection_t* x, pid_t child) {
    FILE* search = popen(
        ("xdotool search --onlyvisible --pid " + std::to_string(child) + " 2>/dev/null").c_str(),
        "r");
    if (!search) return std::nullopt;
    std::optional<xcb_window_t> found;
    for (unsigned long id = 0; std::fscanf(search, "%lu", &id) == 1;) {
        const auto window = static_cast<xcb_window_t>(id);
        if (!found && isViewable(x, window) && isPanelSized(x, window)) found = window;
    }
    pclose(search);
    return found;
}

struct Options {
    int tabs = 20;
    double settleSeconds = 5;
    int closeX = 0;
    int closeY = 0;
    char** program = nullptr;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        if (std::strcmp(argv[i], "--tabs") == 0)
            options.tabs = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--settle-seconds") == 0)
            options.settleSeconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--close-at") == 0 &&
                 std::sscanf(argv[i + 1], "%d,%d", &options.closeX, &options.closeY) == 2)
            continue;
        else
            return std::nullopt;
    }
    if (i >= argc || options.tabs < 1) return std::nullopt;
    options.program = argv + i;
    return options;
}

int fail(const char* what) {
    std::fprintf(stderr, "tab-memory-probe: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: morlane_tab_memory_probe [--tabs N] [--settle-seconds S] "
                     "[--close-at X,Y] <program> [arguments...]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const auto folder =
        std::filesystem::temp_directory_path() / ("morlane-tab-memory-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto certificate = morlane::test::writeSelfSignedCertificate(folder);
    Server server(certificate);
    if (!storeOpenAIAccount(server.baseUrl(), "sk-bench", "tab-memory-probe"))
        return fail("the account could not be stored in the keyring");

    const auto display = watchDisplay();
    if (!display) return fail("no X display");
    xcb_connection_t* x = display->x;

    setenv("SSL_CERT_FILE", certificate.certificateFile.c_str(), 1);
    const pid_t child = startProgram(options->program, "tab-memory-probe");
    auto stop = [&](const char* what) {
        if (const char* shot = std::getenv("MORLANE_TAB_PROBE_SHOT"))
            if (const auto shown = currentPanel(x, child)) writeScreen(x, *shown, shot);
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        return fail(what);
    };
    const auto panel = waitForPanel(x, display->pidAtom, child, std::chrono::seconds(60), {});
    if (!panel) return stop("the program ended before it showed its panel");
    // The hot key puts the panel away and calls it up again, ready to type.
    settle(1);
    xdotool("key ctrl+alt+space");
    if (!waitForMapState(x, *panel, false, child, std::chrono::seconds(10), {}))
        return stop("the hot key did not hide the panel");
    xdotool("key ctrl+alt+space");
    if (!waitForMapState(x, *panel, true, child, std::chrono::seconds(10), {}))
        return stop("the hot key did not show the panel");
    settle(0.5);

    Snapshot one, many;
    for (int tab = 0; tab < options->tabs; ++tab) {
        if (tab > 0) {
            xdotool("key super+shift+n");
            settle(1);
        }
        // A new tab's message field may take the keys only once the tab is
        // up: asked again until the question goes.
        bool sent = false;
        for (int attempt = 0; attempt < 3 && !sent; ++attempt) {
            xdotool("type --delay 20 'Say something short.'");
            xdotool("key Return");
            sent = pollUntil([&] { return server.answered() > tab; }, std::chrono::seconds(10));
        }
        if (!sent) return stop("a question was not sent");
        if (tab == 0) {
            // On a busy machine the engine may still be starting when the
            // answer is in: the one-tab figure counts the reply's renderer.
            if (!pollUntil([&] { return hasRenderer(child); }, std::chrono::seconds(30)))
                return stop("the reply's renderer did not start");
            settle(options->settleSeconds);
            one = snapshot(child);
        }
    }
    settle(options->settleSeconds);
    many = snapshot(child);

    // To the first tab (the strip scrolls to it), then its close button,
    // again and again: each close selects the tab after it, now the first.
    for (int tab = 1; tab < options->tabs; ++tab) {
        xdotool("key super+bracketleft");
        settle(0.2);
    }
    settle(0.5);
    // Where the close button is depends on the desktop's fonts: a picture of
    // the screen here shows it.
    const auto shown = currentPanel(x, child);
    if (!shown) return stop("the panel is not shown");
    if (const char* shot = std::getenv("MORLANE_TAB_PROBE_SHOT")) writeScreen(x, *shown, shot);
    const std::string window = std::to_string(*shown);
    for (int tab = 1; tab < options->tabs; ++tab) {
        xdotool("mousemove --window " + window + " " + std::to_string(options->closeX) + " " +
                std::to_string(options->closeY) + " click 1");
        settle(0.6);
    }
    settle(options->settleSeconds);
    const Snapshot back = snapshot(child);

    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    xcb_disconnect(x);
    std::filesystem::remove_all(folder);
    // Each process's PSS/private kB, then the line the bench reports.
    std::printf("at one:%s\nat many:%s\nback:%s\n", one.perProcess.c_str(), many.perProcess.c_str(),
                back.perProcess.c_str());
    std::printf(
        "one_kb=%ld many_kb=%ld back_kb=%ld many/one=%.2f back/one=%.2f "
        "private_kb=%ld/%ld/%ld engine_processes=%d/%d/%d tabs=%d settle_s=%.0f\n",
        one.pssKilobytes, many.pssKilobytes, back.pssKilobytes,
        double(many.pssKilobytes) / double(one.pssKilobytes),
        double(back.pssKilobytes) / double(one.pssKilobytes), one.privateKilobytes,
        many.privateKilobytes, back.privateKilobytes, one.engineProcesses, many.engineProcesses,
        back.engineProcesses, options->tabs, options->settleSeconds);
    return 0;
}
