/*
 * Records a fatal signal in a small text file and uploads such files in a later run.
 * installHandler() fills the static path and header buffers ahead of time; onFatalSignal() then
 * writes the report and re-raises. pending() finds the files by suffix, and sendPending() posts
 * each as its own request, with a shared atomic countdown deciding which answer completes the
 * batch. A file is removed after a 2xx answer and otherwise stays for another try.
 */
#include "shell/core/CrashReports.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "ai-client/URLSessionProtocol.h"
#include "platform/FileIO.h"
#include "platform/UserFolders.h"
#include "shell/core/UpdateFeed.h"

namespace morlane {

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// The dot belongs here, because pending() compares this with path::extension(), which returns the
// dot too.
constexpr std::string_view reportSuffix = ".crash";

// Prepared before any crash: the handler only copies and writes.
char reportPath[4096];
char reportHead[512];
std::atomic<bool> handling{false};

void writeAll(int fd, const char* text, std::size_t size) {
    while (size > 0) {
        // write() may take only part of the text, so the loop goes on from where it stopped; on an
        // error the report is left short.
        const auto written = ::write(fd, text, size);
        if (written <= 0) return;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Decimal digits of a small non-negative number, without the C library.
void writeNumber(int fd, int number) {
    char digits[12];
    // Digits fill the buffer from its end, so 11 takes its last two bytes; the do-while gives 0 a
    // digit too.
    int at = sizeof digits;
    do {
        digits[--at] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0 && at > 0);
    writeAll(fd, digits + at, sizeof digits - static_cast<std::size_t>(at));
}

// The signal stays blocked while its handler runs, so the raise at the end takes effect on return,
// with the default action already restored.
void onFatalSignal(int signal) {
    // A second fault while writing the report ends the process as it is.
    if (!handling.exchange(true)) {
        const int fd = ::open(reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeAll(fd, reportHead, std::strlen(reportHead));
            writeAll(fd, "signal: ", 8);
            writeNumber(fd, signal);
            writeAll(fd, "\nstack:\n", 8);
            void* frames[64];
            ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), fd);
            ::close(fd);
        }
    }
    // Die of the same signal, so the exit status and a core dump are as
    // they would have been.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

std::filesystem::path CrashReports::defaultFolder() {
    return stateFolder() / "morlane" / "crashes";
}

void CrashReports::installHandler(const std::filesystem::path& folder, std::string_view version) {
    // Folder errors are ignored: if the folder is missing, the handler's open() fails and the
    // process still dies of its signal, without a report.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ignored);
    // Two runs started in the same second still differ by process id. Only the name is made here;
    // the file appears in a crash.
    const auto name = "morlane-" + std::to_string(::time(nullptr)) + "-" +
                      std::to_string(::getpid()) + std::string(reportSuffix);
    std::snprintf(reportPath, sizeof reportPath, "%s", (folder / name).c_str());
    std::snprintf(reportHead, sizeof reportHead, "program: morlane\nversion: %.*s\n",
                  static_cast<int>(version.size()), version.data());
    // The first call loads the unwinder, which must not happen in the handler.
    void* warmUp[1];
    ::backtrace(warmUp, 1);
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int signal : fatalSignals) ::sigaction(signal, &action, nullptr);
}

std::vector<std::filesystem::path> CrashReports::pending(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> reports;
    std::error_code error;
    // A missing folder sets error and yields an empty list; a failure midway ends the walk with
    // what was found.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == reportSuffix)
            reports.push_back(it->path());
    }
    // Names start with the time of the run, so name order is age order for
    // runs of the same length of time stamp.
    std::ranges::sort(reports);
    return reports;
}

void CrashReports::sendPending(URLSessionProtocol& transport, const std::filesystem::path& folder,
                               const std::string& url, const std::string& secret,
                               Completion completion) {
    const auto reports = pending(folder);
    if (url.empty() || secret.empty() || !UpdateFeed::isFetchable(url) || reports.empty()) {
        completion(0);
        return;
    }
    struct Progress {
        std::atomic<std::size_t> left;
        std::atomic<std::size_t> sent{0};
        Completion completion;
    };
    auto progress = std::make_shared<Progress>();
    // Set to the full count before the first request, since an answer may arrive while the loop is
    // still starting others.
    progress->left = reports.size();
    progress->completion = std::move(completion);
    for (const auto& report : reports) {
        URLRequest request{.url = url, .method = "POST"};
        request.setValue("Bearer " + secret, "Authorization");
        request.setValue("text/plain; charset=utf-8", "Content-Type");
        try {
            request.body = readWholeFile(report);
            request.checkHeaderValues();
        } catch (const std::exception&) {
            // A report that cannot be prepared counts as finished but unsent, or the completion
            // would never come.
            if (--progress->left == 0) progress->completion(progress->sent);
            continue;
        }
        transport
            .dataTask(std::move(request),
                      [progress, report](std::optional<Bytes>, std::optional<HTTPResponse> response,
                                         std::exception_ptr error) {
                          if (!error && response && response->statusCode / 100 == 2) {
                              std::error_code ignored;
                              std::filesystem::remove(report, ignored);
                              ++progress->sent;
                          }
                          // sent is raised before left is lowered, so whoever brings left to 0
                          // sees the total: with three reports, one unreadable, one answered 204
                          // and one 500, completion gets 1.
                          if (--progress->left == 0) progress->completion(progress->sent);
                      })
            ->resume();
    }
}

}  // namespace morlane
