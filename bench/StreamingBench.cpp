// The streamed chat reply, end to end over HTTPS on loopback.
//
//   morlane_bench_StreamingBench                 Google Benchmark: time to the
//       first chunk through OpenAI::chatsStream against a bare libcurl request
//       of the same stream, and chunk throughput of a 20,000-chunk reply.
//   morlane_bench_StreamingBench serve <folder>  an HTTPS server for the
//       side-by-side script: writes its certificate into <folder>, prints its
//       port, serves until killed.
//   morlane_bench_StreamingBench stream <host:port> <cert>  one client run of
//       the 20,000-chunk reply: chunks per second and peak memory.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include "ai-client/CurlURLSession.h"
#include "ai-client/OpenAI.h"
#include "tests/support/SelfSignedCertificate.h"

namespace morlane {
namespace {

using Clock = std::chrono::steady_clock;

// Streams canned chat replies from a local HTTPS server and times how fast clients take them in.
// Everything that goes through the project's client passes through runStream, which turns the
// callback interface into a call that blocks until the stream ends. The first-chunk pair asks for
// the short reply and the throughput runs ask for the long one. The benchmarks share one server
// inside this process, while the two command-line modes split server and client into separate
// processes, so the client's peak memory is its own.
constexpr int replyChunks = 20000;
// A first-chunk run still waits for its stream to end, so a short reply keeps the untimed rest of
// each iteration small.
constexpr int shortReplyChunks = 10;

// Each event is one "data: " line closed by a blank line, as server-sent events require. The token
// number wraps at 100, so chunk 205 carries "tok5 ". The closing [DONE] marks the end and is not
// among the chunks that the callers count.
std::string replyBody(int chunks) {
    std::string body;
    for (int i = 0; i < chunks; ++i) {
        body +=
            R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","created":1700000000,"model":"gpt-4","choices":[{"index":0,"delta":{"content":"tok)" +
            std::to_string(i % 100) +
            R"( "},"finish_reason":null}]})"
            "\n\n";
    }
    return body + "data: [DONE]\n\n";
}

// Serves the long reply at /v1/chat/completions and a short one at
// /short/v1/chat/completions, in 16 KB writes.
class Server {
public:
    explicit Server(const std::filesystem::path& folder)
        : Server(test::writeSelfSignedCertificate(folder)) {}

    // The certificate files must exist before this runs, because SSLServer loads them as it is
    // constructed; the constructor above writes them first. Both routes are in place before the
    // listening thread starts, and the constructor returns only once the server is running, so a
    // caller can connect at once.
    explicit Server(const test::SelfSignedCertificate& files)
        : server_(files.certificateFile.c_str(), files.privateKeyFile.c_str()),
          certificate_(files.certificateFile) {
        serve("/v1/chat/completions", replyBody(replyChunks));
        serve("/short/v1/chat/completions", replyBody(shortReplyChunks));
        // Without it the chunked writes meet delayed acknowledgements and
        // every first chunk waits ~40 ms, hiding what the clients cost.
        server_.set_tcp_nodelay(true);
        // Binding here, not in the thread, sets port_ before anyone can ask for it.
        // listen_after_bind blocks until stop, hence the thread.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
        // stop makes listen_after_bind return, which lets the join finish. Destroying a thread
        // that was not joined would end the process.
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string certificate() const { return certificate_.string(); }

private:
    void serve(const std::string& path, std::string body) {
        // The handler owns the body for as long as the route exists. The provider runs after the
        // handler has returned, and its reference is to that lasting copy, not to a local.
        server_.Post(path, [body = std::move(body)](const httplib::Request&,
                                                    httplib::Response& out) {
            out.set_chunked_content_provider(
                "text/event-stream", [&body](std::size_t, httplib::DataSink& sink) {
                    // A body of 40,000 bytes goes out as 16,384, 16,384 and 7,232. The cuts pay no
                    // heed to where events end, so a client has to join the pieces. The whole body
                    // is sent in one call of the provider.
                    for (std::size_t at = 0; at < body.size(); at += 16384) {
                        const std::size_t length = std::min<std::size_t>(16384, body.size() - at);
                        if (!sink.write(body.data() + at, length)) return false;
                    }
                    // Ends the chunked reply. Without it the provider would be called again and
                    // send the body once more.
                    sink.done();
                    return true;
                });
        });
    }

    httplib::SSLServer server_;
    std::filesystem::path certificate_;
    int port_ = 0;
    std::thread thread_;
};

ChatQuery query() {
    return {.model = "gpt-4",
            .messages = {{.role = Chat::Role::user, .content = ChatContent::string("Count.")}}};
}

// The server's certificate is self-signed, so it is passed as the CA file for the TLS check to
// succeed. The host carries the port too.
OpenAI client(const std::string& host, const std::string& certificate) {
    return OpenAI({.token = "sk-bench",
                   .organizationIdentifier = std::nullopt,
                   .host = host,
                   .timeoutInterval = 60},
                  std::make_shared<CurlURLSession>(CurlURLSession::Options{.caFile = certificate}));
}

// One stream through our client: the time to its first chunk and its count.
struct StreamRun {
    // Stays zero when no chunk arrives.
    Clock::duration firstChunk{};
    int chunks = 0;
};

// start receives a result callback and a completion callback, both holding references to locals
// here, so this function must not return before the stream completes. The callbacks change run
// without the lock; taking it on completion is what makes those changes visible to the waiting
// thread, given that results come before completion.
template <class Start>
StreamRun runStream(Start start) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    StreamRun run;
    // Taken before start, so building and sending the request count towards the first chunk.
    const auto started = Clock::now();
    start(
        [&](Result<ChatStreamResult> r) {
            // A failed result is not counted, so it shows up as a count below the expected one.
            if (!r.isSuccess()) return;
            if (run.chunks++ == 0) run.firstChunk = Clock::now() - started;
        },
        [&](std::exception_ptr) {
            // The flag covers a completion that comes before the wait begins. Notifying under the
            // lock keeps the waiter from returning, and destroying the condition variable, while
            // notify_all still uses it.
            std::lock_guard lock(mutex);
            finished = true;
            done.notify_all();
        });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
    return run;
}

// A custom path prefix through a client of its own (the short reply).
class ShortClient final : public OpenAIProtocol {
public:
    ShortClient(std::string host, std::shared_ptr<URLSessionProtocol> session)
        : OpenAIProtocol(std::move(session)), host_(std::move(host)) {}
    using OpenAIProtocol::buildURL;
    std::string buildURL(std::string_view path, const std::vector<URLQueryItem>&) const override {
        return "https://" + host_ + "/short" + std::string(path);
    }

protected:
    AISource requestSource() const override {
        return AISource::openai({.token = "sk-bench", .host = host_, .timeoutInterval = 60});
    }
    ResponseReader responseReader() const override { return ResponseReader::openai; }

private:
    std::string host_;
};

Server& sharedServer() {
    static const auto folder =
        std::filesystem::temp_directory_path() / ("morlane-bench-" + std::to_string(::getpid()));
    // Made on first use and kept for the life of the process, so later benchmarks meet a server
    // that is already running. It is never deleted, so no stop and join happen at exit.
    static Server* server = [] {
        std::filesystem::create_directories(folder);
        return new Server(folder);
    }();
    return *server;
}

void BM_FirstChunk_OpenAIClient(benchmark::State& state) {
    Server& server = sharedServer();
    ShortClient openai(server.host(), std::make_shared<CurlURLSession>(
                                          CurlURLSession::Options{.caFile = server.certificate()}));
    for (auto _ : state) {
        const auto run = runStream([&](auto onResult, auto onComplete) {
            openai.chatsStream(query(), onResult, onComplete);
        });
        // Only the wait for the first chunk is reported, though the run reads the stream to its
        // end. UseManualTime below makes this the measured time.
        state.SetIterationTime(std::chrono::duration<double>(run.firstChunk).count());
    }
}
BENCHMARK(BM_FirstChunk_OpenAIClient)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

// Notes the time on the first call only. It must return the full byte count, as curl takes any
// other number for a write error and aborts the transfer. It marks the first bytes of the body,
// before any event is parsed.
std::size_t ignoreBody(char*, std::size_t size, std::size_t count, void* firstByte) {
    auto* at = static_cast<std::optional<Clock::time_point>*>(firstByte);
    if (!*at) *at = Clock::now();
    return size * count;
}

void BM_FirstChunk_BareCurl(benchmark::State& state) {
    Server& server = sharedServer();
    const std::string url = "https://" + server.host() + "/short/v1/chat/completions";
    const std::string body = encodeJSON(streamingCopy(query()));
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    // "Expect:" with no value stops curl from adding that header itself, which could make it wait
    // for a go-ahead before sending the body.
    for (const char* h : {"Content-Type: application/json", "Authorization: Bearer sk-bench",
                          "OpenAI-Beta: assistants=v1", "Expect:"})
        headers = curl_slist_append(headers, h);
    std::optional<Clock::time_point> firstByte;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, server.certificate().c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // curl keeps this pointer and does not copy the data, so body has to outlive every perform
    // below.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ignoreBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &firstByte);
    for (auto _ : state) {
        firstByte.reset();
        const auto started = Clock::now();
        // Blocks until the whole reply is in. Reusing the handle lets curl keep the connection
        // open between iterations.
        curl_easy_perform(curl);
        state.SetIterationTime(
            std::chrono::duration<double>(firstByte.value_or(started) - started).count());
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}
BENCHMARK(BM_FirstChunk_BareCurl)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2);

void BM_StreamedReply20000Chunks(benchmark::State& state) {
    Server& server = sharedServer();
    OpenAI openai = client(server.host(), server.certificate());
    for (auto _ : state) {
        const auto run = runStream([&](auto onResult, auto onComplete) {
            openai.chatsStream(query(), onResult, onComplete);
        });
        // Without this check a stream that lost chunks would pass for a faster one.
        if (run.chunks != replyChunks) state.SkipWithError("chunks were lost");
    }
    state.SetItemsProcessed(state.iterations() * replyChunks);
}
// The calling thread can sleep in runStream while the reply comes in, so its processor time would
// not tell how long the reply took.
BENCHMARK(BM_StreamedReply20000Chunks)->UseRealTime()->Unit(benchmark::kMillisecond);

int serve(const std::filesystem::path& folder) {
    Server server(folder);
    // endl flushes, so a script reading through a pipe gets the port at once.
    std::cout << server.port() << std::endl;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

int streamOnce(const std::string& host, const std::string& certificate, int runs) {
    OpenAI openai = client(host, certificate);
    double best = 0;
    for (int i = 0; i < runs; ++i) {
        const auto started = Clock::now();
        const auto run = runStream([&](auto onResult, auto onComplete) {
            openai.chatsStream(query(), onResult, onComplete);
        });
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (run.chunks != replyChunks) {
            std::cerr << "got " << run.chunks << " chunks\n";
            return 1;
        }
        // Keeps the fastest run: 20,000 chunks in 0.5 s give 40,000 per second, and a later run of
        // 0.4 s raises that to 50,000.
        best = std::max(best, run.chunks / seconds);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so 51,200 prints as 50.0 MB. The peak covers all the
    // runs together.
    std::printf("ours (OpenAI::chatsStream): %d chunks, %.0f chunks/s, peak RSS %.1f MB\n",
                replyChunks, best, usage.ru_maxrss / 1024.0);
    return 0;
}

}  // namespace
}  // namespace morlane

int main(int argc, char** argv) {
    using namespace morlane;
    // Both modes are picked out before Google Benchmark reads the arguments. For stream, a fourth
    // argument sets the number of runs, 3 if it is left out.
    if (argc == 3 && std::string_view(argv[1]) == "serve") return serve(argv[2]);
    if (argc >= 4 && std::string_view(argv[1]) == "stream")
        return streamOnce(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
