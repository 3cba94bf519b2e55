// Files between the view model and the AI service, against an HTTPS server
// on loopback that runs in a process of its own (so its buffers do not count
// in this one's memory).
//
// BM_UploadTwentyFiles: 20 files of 1 to 50 MB through uploadFiles.
// Counters: peak_open (uploads the server saw open at once) and
// peak_requests (requests the transport held at once): 5 is the limit;
// inflight_MB (the files of the uploads open, from the file opened to be
// read to the request answered, at their peak), sent_MB (request bodies
// handed to the transport and not yet answered, at their peak: the files
// being read are not among them), rss_MB (peak resident memory over what it
// was before the batch), copies (rss_MB / inflight_MB: at most 2 plus a
// constant) and copies_of_sent (rss_MB / sent_MB).
//
// BM_Download200MB: one 200 MB file through downloadFile, beside `curl -o`
// of the same address. Counters: ours_s (to the completion, file saved),
// received_s (to the end of the transfer), curl_s, ratio (ours / curl: 1.2
// at most), ours_MB (peak resident memory over what this process held
// before the download), ours_whole_MB (this process's whole peak during the
// download: run the download alone, --benchmark_filter=Download, for it to
// leave out what the uploads left with the allocator) and curl_MB (curl's
// whole peak resident memory, its libraries and start-up included).
//
// Both: server_MB, the server process's peak resident memory (none of it is
// in this process's figures); longest_main_ms and longest_main_cpu_ms, the
// longest piece of main-thread work by the clock and by processor time
// (16 ms is a frame; on a busy machine the clock also counts time the thread
// waited to run).

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ai-client/CurlURLSession.h"
#include "ai-records/File.h"
#include "bench/EngineBenchSupport.h"
#include "bench/UploadsInFlight.h"
#include "engine/ChatClientFactory.h"
#include "engine/ChatFileTransfers.h"
#include "engine/ChatViewModel.h"
#include "engine/TokenCounter.h"
#include "platform/FileUrl.h"
#include "platform/InMemoryDefaults.h"
#include "platform/InMemorySecretStore.h"
#include "platform/NotificationCenter.h"
#include "tests/support/SelfSignedCertificate.h"

namespace morlane {
namespace {

using bench::Clock;
using bench::NoStore;
using bench::QuietToaster;
using bench::TimedQueue;
using bench::UploadsInFlight;

constexpr std::size_t megabyte = 1024 * 1024;
constexpr std::size_t downloadBytes = 200 * megabyte;
constexpr int uploadCount = 20;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// ---- the server's process ---------------------------------------------------

// Serves uploads, reading each body as it comes and keeping none of it, and
// one large file. The id of each uploaded file tells how many uploads were
// open when it arrived.
[[noreturn]] void serve(const test::SelfSignedCertificate& certificate, int portPipe) {
    httplib::SSLServer server(certificate.certificateFile.c_str(),
                              certificate.privateKeyFile.c_str());
    std::atomic<int> open{0};
    std::atomic<int> served{0};
    server.Post("/v1/files", [&](const httplib::Request&, httplib::Response& response,
                                 const httplib::ContentReader& read) {
        const int openAtArrival = ++open;
        std::size_t bytes = 0;
        read([](const httplib::MultipartFormData&) { return true; },
             [&](const char*, std::size_t length) {
                 bytes += length;
                 return true;
             });
        const int number = ++served;
        response.set_content(
            R"({"id":"file-)" + std::to_string(number) + "-open-" + std::to_string(openAtArrival) +
                R"(","object":"file","bytes":)" + std::to_string(bytes) +
                R"(,"created_at":1700000000,"filename":"f","purpose":"assistants"})",
            "application/json");
        --open;
    });
    static std::vector<char> content(downloadBytes);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 2654435761u) >> 13);
    server.Get("/v1/files/big/content", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            content.size(), "application/octet-stream",
            [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return sink.write(content.data() + offset, std::min(length, megabyte));
            });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (::write(portPipe, &port, sizeof port) != sizeof port) ::_exit(1);
    ::close(portPipe);
    server.listen_after_bind();
    ::_exit(0);
}

struct ServerProcess {
    std::filesystem::path folder;
    test::SelfSignedCertificate certificate;
    pid_t pid = -1;
    int port = 0;
};

ServerProcess& serverProcess() {
    static ServerProcess process;
    return process;
}

// Started before any thread, so the child is a clean copy.
void startServer() {
    auto& process = serverProcess();
    process.folder = std::filesystem::temp_directory_path() /
                     ("morlane-file-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(process.folder);
    process.certificate = test::writeSelfSignedCertificate(process.folder);
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    process.pid = ::fork();
    if (process.pid == 0) {
        ::close(fds[0]);
        serve(process.certificate, fds[1]);
    }
    ::close(fds[1]);
    if (::read(fds[0], &process.port, sizeof process.port) != sizeof process.port) std::abort();
    ::close(fds[0]);
}

void stopServer() {
    auto& process = serverProcess();
    if (process.pid > 0) {
        ::kill(process.pid, SIGKILL);
        ::waitpid(process.pid, nullptr, 0);
    }
    std::filesystem::remove_all(process.folder);
}

// ---- memory -------------------------------------------------------------------

// A field of a process's status in MB ("VmRSS", "VmHWM"); this process's
// unless another is named.
double statusMB(const std::string& field, const std::string& process = "self") {
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024;
    return 0;
}

// The peak resident size starts again from the present one.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The server process's peak resident memory so far.
double serverPeakMB() {
    return statusMB("VmHWM", std::to_string(serverProcess().pid));
}

// ---- the client's side ----------------------------------------------------------

// The transport, counting the request bodies it holds until their answers.
class CountingSession final : public URLSessionProtocol {
public:
    explicit CountingSession(std::shared_ptr<URLSessionProtocol> inner)
        : inner_(std::move(inner)) {}

    using URLSessionProtocol::dataTask;
    std::shared_ptr<URLSessionDataTaskProtocol> dataTask(URLRequest request,
                                                         URLSessionDataDelegate delegate) override {
        const std::size_t size = request.body ? request.body->size() : 0;
        {
            std::lock_guard lock(mutex_);
            held_ += size;
            peak_ = std::max(peak_, held_);
            peakRequests_ = std::max(peakRequests_, ++requests_);
        }
        delegate.onComplete = [this, size,
                               end = std::move(delegate.onComplete)](std::exception_ptr error) {
            std::function<void(std::size_t)> answered;
            {
                std::lock_guard lock(mutex_);
                held_ -= size;
                --requests_;
                lastEnd_ = Clock::now();
                answered = answered_;
            }
            if (answered) answered(size);
            if (end) end(error);
        };
        return inner_->dataTask(std::move(request), std::move(delegate));
    }

    // Told the body size of each request answered from now on (none: no
    // longer told).
    void tellAnswers(std::function<void(std::size_t)> answered) {
        std::lock_guard lock(mutex_);
        answered_ = std::move(answered);
    }

    // When the last transfer ended.
    Clock::time_point lastEnd() {
        std::lock_guard lock(mutex_);
        return lastEnd_;
    }

    // The most bytes held at once, and the most requests, since the last call.
    std::pair<std::size_t, int> takePeaks() {
        std::lock_guard lock(mutex_);
        return {std::exchange(peak_, held_), std::exchange(peakRequests_, requests_)};
    }

private:
    std::shared_ptr<URLSessionProtocol> inner_;
    std::mutex mutex_;
    std::size_t held_ = 0;
    std::size_t peak_ = 0;
    int requests_ = 0;
    int peakRequests_ = 0;
    Clock::time_point lastEnd_;
    std::function<void(std::size_t)> answered_;
};

class NoTokens final : public TokenCounter {
public:
    bool isReady() const override { return false; }
    std::int64_t count(std::string_view) const override { return 0; }
};

struct Setup {
    Setup() {
        const auto& process = serverProcess();
        downloads = process.folder / "Downloads";
        ::setenv("XDG_DOWNLOAD_DIR", downloads.c_str(), 1);
        session = std::make_shared<CountingSession>(std::make_shared<CurlURLSession>(
            CurlURLSession::Options{.caFile = process.certificate.certificateFile}));
        clients = std::make_unique<SessionClientFactory>(session);
        secrets.setText("AiSource_v2", "openai");
        secrets.setText("OpenAIKey", "sk-bench");
        secrets.setText("OpenAIHost", "127.0.0.1:" + std::to_string(process.port));
        model = ChatViewModel::make({.scheduler = scheduler,
                                     .defaults = defaults,
                                     .secrets = secrets,
                                     .notifications = notifications,
                                     .toaster = toaster,
                                     .store = store,
                                     .clients = *clients,
                                     .tokens = tokens,
                                     .cloud = cloud});
        // Its start-up, posted to the main thread.
        bool started = false;
        scheduler.post([&] { started = true; });
        scheduler.runUntil([&] { return started; });
    }
    ~Setup() {
        model->shutDown();
        model.reset();
    }

    std::filesystem::path downloads;
    TimedQueue scheduler{true};
    InMemoryDefaults defaults;
    InMemorySecretStore secrets;
    NotificationCenter notifications{scheduler};
    QuietToaster toaster;
    NoStore store;
    std::shared_ptr<CountingSession> session;
    std::unique_ptr<SessionClientFactory> clients;
    NoTokens tokens;
    CloudEventBus cloud{scheduler};
    std::shared_ptr<ChatViewModel> model;
};

// 20 files from 1 to 50 MB, written once.
std::vector<std::string> uploadFiles(const std::filesystem::path& folder) {
    std::vector<std::string> urls;
    std::vector<char> bytes(50 * megabyte);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 7);
    for (int i = 0; i < uploadCount; ++i) {
        const std::size_t size = megabyte + i * (49 * megabyte) / (uploadCount - 1);
        const auto path = folder / ("upload-" + std::to_string(i) + ".bin");
        if (!std::filesystem::exists(path) || std::filesystem::file_size(path) != size)
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(size));
        urls.push_back(fileUrlFromPath(path));
    }
    return urls;
}

int openWhenArrived(const std::string& id) {
    const auto at = id.rfind("-open-");
    return at == std::string::npos ? 0 : std::stoi(id.substr(at + 6));
}

void BM_UploadTwentyFiles(benchmark::State& state) {
    Setup setup;
    const auto urls = uploadFiles(serverProcess().folder);
    double totalBytes = 0;
    std::map<std::string, std::size_t> sizes;
    for (const auto& url : urls) {
        const auto path = pathFromFileUrl(url);
        sizes[path.filename()] = std::filesystem::file_size(path);
        totalBytes += static_cast<double>(sizes[path.filename()]);
    }
    UploadsInFlight inFlight(serverProcess().folder, std::move(sizes), FileCreate::bodyRoom);
    setup.session->tellAnswers([&](std::size_t bodySize) { inFlight.answered(bodySize); });
    double rssMB = 0, inflightMB = 0, sentMB = 0, longest = 0, longestCpu = 0, wall = 0;
    int peakOpen = 0, peakRequests = 0;
    for (auto _ : state) {
        const double before = statusMB("VmRSS");
        resetPeakMemory();
        setup.scheduler.resetLongest();
        setup.session->takePeaks();
        inFlight.takePeak();
        std::optional<UploadedFiles> result;
        const auto start = Clock::now();
        auto task =
            setup.model->files()->uploadFiles(urls, [&](UploadedFiles files) { result = files; });
        setup.scheduler.runUntil([&] { return result.has_value(); });
        const double took = seconds(Clock::now() - start);
        if (result->files.size() != urls.size()) {
            state.SkipWithError(("uploaded " + std::to_string(result->files.size()) + ": " +
                                 result->failureMessage())
                                    .c_str());
            break;
        }
        state.SetIterationTime(took);
        wall += took;
        for (const auto& file : result->files)
            peakOpen = std::max(peakOpen, openWhenArrived(file->id));
        rssMB = std::max(rssMB, statusMB("VmHWM") - before);
        const auto [heldBytes, heldRequests] = setup.session->takePeaks();
        sentMB = std::max(sentMB, static_cast<double>(heldBytes) / megabyte);
        inflightMB = std::max(inflightMB, static_cast<double>(inFlight.takePeak()) / megabyte);
        peakRequests = std::max(peakRequests, heldRequests);
        longest = std::max(longest, setup.scheduler.longest());
        longestCpu = std::max(longestCpu, setup.scheduler.longestCpu());
    }
    setup.session->tellAnswers({});
    const double iterations = static_cast<double>(state.iterations());
    state.counters["MB_per_s"] = totalBytes / megabyte * iterations / wall;
    state.counters["peak_open"] = peakOpen;
    state.counters["peak_requests"] = peakRequests;
    state.counters["inflight_MB"] = inflightMB;
    state.counters["sent_MB"] = sentMB;
    state.counters["rss_MB"] = rssMB;
    state.counters["copies"] = inflightMB > 0 ? rssMB / inflightMB : 0;
    state.counters["copies_of_sent"] = sentMB > 0 ? rssMB / sentMB : 0;
    state.counters["server_MB"] = serverPeakMB();
    state.counters["longest_main_ms"] = longest * 1000;
    state.counters["longest_main_cpu_ms"] = longestCpu * 1000;
}
BENCHMARK(BM_UploadTwentyFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs curl on the address into a file, under time(1) so that its peak
// memory is its own (a child forked from here would report this process's);
// its wall time and peak memory in MB.
std::pair<double, double> curlDownload(const std::string& url, const std::filesystem::path& into) {
    const auto& process = serverProcess();
    const auto memoryFile = process.folder / "curl-memory.txt";
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/usr/bin/time", "time", "-f", "%M", "-o", memoryFile.c_str(), "curl", "-s", "-S",
                "-o", into.c_str(), "--cacert", process.certificate.certificateFile.c_str(), "-H",
                "Authorization: Bearer sk-bench", url.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const double took = seconds(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {-1, 0};
    double kilobytes = 0;
    std::ifstream(memoryFile) >> kilobytes;
    return {took, kilobytes / 1024};
}

void BM_Download200MB(benchmark::State& state) {
    Setup setup;
    const std::string url =
        "https://127.0.0.1:" + std::to_string(serverProcess().port) + "/v1/files/big/content";
    const auto curlFile = serverProcess().folder / "curl.bin";
    double ours = 0, received = 0, curl = 0, oursMB = 0, oursWholeMB = 0, curlMB = 0, longest = 0,
           longestCpu = 0;
    for (auto _ : state) {
        const double before = statusMB("VmRSS");
        resetPeakMemory();
        setup.scheduler.resetLongest();
        std::optional<Result<std::filesystem::path>> saved;
        const auto start = Clock::now();
        auto task = setup.model->files()->downloadFile(
            ChatMessageFile::make("big", "msg", ChatFileType::file, std::nullopt, "big.bin",
                                  ChatFileMode::download),
            [&](Result<std::filesystem::path> result) { saved = std::move(result); });
        setup.scheduler.runUntil([&] { return saved.has_value(); });
        const double took = seconds(Clock::now() - start);
        received += seconds(setup.session->lastEnd() - start);
        if (!saved->isSuccess() || std::filesystem::file_size(saved->value()) != downloadBytes) {
            state.SkipWithError("the download failed or came short");
            break;
        }
        std::filesystem::remove(saved->value());
        state.SetIterationTime(took);
        ours += took;
        oursMB = std::max(oursMB, statusMB("VmHWM") - before);
        oursWholeMB = std::max(oursWholeMB, statusMB("VmHWM"));
        longest = std::max(longest, setup.scheduler.longest());
        longestCpu = std::max(longestCpu, setup.scheduler.longestCpu());

        const auto [curlTook, curlPeak] = curlDownload(url, curlFile);
        if (curlTook < 0 || std::filesystem::file_size(curlFile) != downloadBytes) {
            state.SkipWithError("curl failed");
            break;
        }
        std::filesystem::remove(curlFile);
        curl += curlTook;
        curlMB = std::max(curlMB, curlPeak);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_s"] = ours / iterations;
    state.counters["received_s"] = received / iterations;
    state.counters["curl_s"] = curl / iterations;
    state.counters["ratio"] = curl > 0 ? ours / curl : 0;
    state.counters["ours_MB"] = oursMB;
    state.counters["ours_whole_MB"] = oursWholeMB;
    state.counters["curl_MB"] = curlMB;
    state.counters["server_MB"] = serverPeakMB();
    state.counters["longest_main_ms"] = longest * 1000;
    state.counters["longest_main_cpu_ms"] = longestCpu * 1000;
}
BENCHMARK(BM_Download200MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace morlane

int main(int argc, char** argv) {
    morlane::startServer();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    morlane::stopServer();
    return 0;
}
