// The chat engine's share of a streamed reply: a 2,000-chunk and a
// 20,000-chunk reply (about one token per chunk) stream from an HTTPS server
// on loopback through the real client into the view model, and only the
// main-thread work the engine does with them is timed (applying each chunk,
// counting the reply's tokens, publishing, and the end of the reply). The
// per-chunk time of the long reply should stay close to the short one's:
// work per chunk that grew with the reply would make long replies quadratic.
//
// Counters: ns_per_chunk (engine time per chunk), tokens (the reply's final
// count, checked against a full count of the final text).

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "ai-client/CurlURLSession.h"
#include "bench/EngineBenchSupport.h"
#include "engine/ChatClientFactory.h"
#include "engine/ChatReplies.h"
#include "engine/ChatStore.h"
#include "engine/ChatTabs.h"
#include "engine/ChatViewModel.h"
#include "engine/TokenCounter.h"
#include "foundation/Toaster.h"
#include "platform/InMemoryDefaults.h"
#include "platform/InMemorySecretStore.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tokenizer/TokenCalculator.h"
#include "tokenizer/Tokenizer.h"

namespace morlane {
namespace {

using bench::NoStore;
using bench::QuietToaster;
using bench::TimedQueue;

// Prose-like chunks of one word each, and the finishing chunk.
std::string replyBody(int chunks) {
    // As they stand in JSON text.
    static const char* words[] = {" the",   " quick", " brown", " fox",   " jumps",
                                  " over",  " a",     " lazy",  " dog",   " and",
                                  " keeps", " on",    " going", " until", R"( night.\n)"};
    std::string body;
    for (int i = 0; i < chunks; ++i) {
        body +=
            R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","created":1700000000,"model":"gpt-4","choices":[{"index":0,"delta":{"content":")";
        body += words[i % 15];
        body += R"("},"finish_reason":null}]})"
                "\n\n";
    }
    body +=
        R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","created":1700000000,"model":"gpt-4","choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})"
        "\n\ndata: [DONE]\n\n";
    return body;
}

struct Setup {
    Setup() {
        folder = std::filesystem::temp_directory_path() /
                 ("morlane-engine-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const auto certificate = test::writeSelfSignedCertificate(folder);
        server = std::make_unique<httplib::SSLServer>(certificate.certificateFile.c_str(),
                                                      certificate.privateKeyFile.c_str());
        server->Post("/v1/chat/completions", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(body, "text/event-stream");
        });
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        while (!server->is_running()) std::this_thread::yield();

        session = std::make_shared<CurlURLSession>(
            CurlURLSession::Options{.caFile = certificate.certificateFile});
        clients = std::make_unique<SessionClientFactory>(session);
        secrets.setText("AiSource_v2", "openai");
        secrets.setText("OpenAIKey", "sk-bench");
        secrets.setText("OpenAIHost", "127.0.0.1:" + std::to_string(port));
        defaults.set(defaultsKey("chatGPTModel_v2", ""), std::string("gpt-4"));
        model = ChatViewModel::make({.scheduler = scheduler,
                                     .defaults = defaults,
                                     .secrets = secrets,
                                     .notifications = notifications,
                                     .toaster = toaster,
                                     .store = store,
                                     .clients = *clients,
                                     .tokens = tokens,
                                     .cloud = cloud});
    }
    ~Setup() {
        model.reset();
        server->stop();
        thread.join();
        std::filesystem::remove_all(folder);
    }

    static std::shared_ptr<const Encoding> encoding() {
        static Tokenizer tokenizer(Tokenizer::defaultDataFolder());
        return tokenizer.encodingForModel("gpt-4");
    }

    std::filesystem::path folder;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    std::string body;

    TimedQueue scheduler;
    InMemoryDefaults defaults;
    InMemorySecretStore secrets;
    NotificationCenter notifications{scheduler};
    QuietToaster toaster;
    NoStore store;
    std::shared_ptr<CurlURLSession> session;
    std::unique_ptr<SessionClientFactory> clients;
    TokenCalculator calculator{[] { return encoding(); }, [](auto job) { job(); }};
    CalculatorTokenCounter tokens{calculator};
    CloudEventBus cloud{scheduler};
    std::shared_ptr<ChatViewModel> model;
};

void BM_EngineStreamedReply(benchmark::State& state) {
    const int chunks = static_cast<int>(state.range(0));
    Setup setup;
    setup.body = replyBody(chunks);
    std::int64_t finalCount = 0;
    double busyTotal = 0;
    for (auto _ : state) {
        auto conversation = std::make_shared<ChatConversation>();
        conversation->id = makeUuidString();
        setup.model->replies()->upsertConversation(conversation);
        auto message = std::make_shared<ChatMessage>(
            makeUuidString(), std::nullopt, conversation->id, Chat::Role::user, "Tell me more",
            std::chrono::system_clock::now(), 10, 13, ChatMessage::FileList{}, false);
        setup.model->replies()->sendUserMessage(message, conversation);
        const auto reply = conversation->messages.back();
        const double busy = setup.scheduler.runUntil([&] {
            return !setup.model->replies()->loadingMessages().value().contains(conversation->id) ||
                   setup.model->replies()->conversationErrors().value().contains(conversation->id);
        });
        if (setup.model->replies()->conversationErrors().value().contains(conversation->id)) {
            state.SkipWithError("the reply failed");
            break;
        }
        state.SetIterationTime(busy);
        busyTotal += busy;
        finalCount = reply->token;
        if (finalCount != static_cast<std::int64_t>(Setup::encoding()->count(reply->content))) {
            state.SkipWithError("the reply's count differs from a full count");
            break;
        }
        setup.model->replies()->stopConversation(conversation->id);
        // Unlisted again, so the list stays short.
        setup.model->tabs()->removeTabItem({.conversation = conversation});
    }
    state.counters["ns_per_chunk"] = benchmark::Counter(
        busyTotal * 1e9 / (static_cast<double>(chunks) * static_cast<double>(state.iterations())));
    state.counters["tokens"] = static_cast<double>(finalCount);
}
BENCHMARK(BM_EngineStreamedReply)
    ->Arg(2000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
}  // namespace morlane

BENCHMARK_MAIN();
