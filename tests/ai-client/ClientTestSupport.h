#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <concepts>
#include <condition_variable>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai-client/CurlURLSession.h"
#include "ai-client/OpenAI.h"
#include "ai-client/OpenAIProtocol.h"
#include "ai-client/Pending.h"
#include "ai-client/Stream.h"
#include "ai-records/Chat.h"
#include "ai-records/JsonCodec.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificate.h"

namespace morlane::test {

// Generous bounds: a loopback answer takes milliseconds, but a loaded CI
// machine under the sanitizers can be slow. Tests never sleep to wait.
inline constexpr auto answerLimit = std::chrono::seconds(20);

// The answer of an awaitable form, waited for with a bound: a fault fails
// the test instead of hanging it.
template <class T>
T settled(const Pending<T>& pending) {
    if (!pending.waitFor(answerLimit)) throw std::runtime_error("no answer in time");
    return pending.get();
}

// The next chunk of a stream (none at its end), waited for with a bound.
template <class T>
std::optional<T> nextWithin(Stream<T>& stream) {
    if (!stream.waitFor(answerLimit)) throw std::runtime_error("no chunk or end in time");
    return stream.next();
}

// Waits (bounded) until `condition` holds, looking every millisecond; for
// state that announces no change.
template <class F>
[[nodiscard]] bool eventually(F condition) {
    const auto limit = std::chrono::steady_clock::now() + answerLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The single answer of an operation, awaited with a bound.
template <class T>
class Awaited {
public:
    OpenAIProtocol::Completion<T> completion() {
        return [promise = promise_, calls = calls_](Result<T> result) {
            if (++*calls == 1) promise->set_value(std::move(result));
        };
    }

    Result<T> get() {
        if (future_.wait_for(answerLimit) != std::future_status::ready)
            throw std::runtime_error("no answer in time");
        return future_.get();
    }
    int calls() const { return *calls_; }

private:
    std::shared_ptr<std::promise<Result<T>>> promise_ = std::make_shared<std::promise<Result<T>>>();
    std::future<Result<T>> future_ = promise_->get_future();
    std::shared_ptr<std::atomic<int>> calls_ = std::make_shared<std::atomic<int>>(0);
};

// Everything a stream reports, with the thread it reported on.
template <class T>
class StreamRecorder {
public:
    OpenAIProtocol::OnResult<T> onResult() {
        return [state = state_](Result<T> result) {
            std::lock_guard lock(state->mutex);
            state->threads.push_back(std::this_thread::get_id());
            if (result.isSuccess()) {
                state->chunks.push_back(std::move(result).value());
            } else {
                state->errors.push_back(result.error());
            }
            state->changed.notify_all();
        };
    }

    OpenAIProtocol::StreamCompletion onComplete() {
        return [state = state_](std::exception_ptr error) {
            std::lock_guard lock(state->mutex);
            state->threads.push_back(std::this_thread::get_id());
            ++state->completions;
            state->completionError = std::move(error);
            state->changed.notify_all();
        };
    }

    [[nodiscard]] bool waitForCompletion() {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, answerLimit, [&] { return state_->completions > 0; });
    }
    [[nodiscard]] bool waitForChunks(std::size_t count) {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, answerLimit,
                                        [&] { return state_->chunks.size() >= count; });
    }

    std::vector<T> chunks() const {
        return locked([](auto& s) { return s.chunks; });
    }
    std::vector<std::exception_ptr> errors() const {
        return locked([](auto& s) { return s.errors; });
    }
    int completions() const {
        return locked([](auto& s) { return s.completions; });
    }
    std::exception_ptr completionError() const {
        return locked([](auto& s) { return s.completionError; });
    }
    std::vector<std::thread::id> threads() const {
        return locked([](auto& s) { return s.threads; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<T> chunks;
        std::vector<std::exception_ptr> errors;
        int completions = 0;
        std::exception_ptr completionError;
        std::vector<std::thread::id> threads;
    };

    template <class F>
    auto locked(F read) const {
        std::lock_guard lock(state_->mutex);
        return read(*state_);
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Key order does not matter when comparing bodies and decoded records.
inline nlohmann::json parsed(std::string_view text) {
    return nlohmann::json::parse(text);
}

// The smallest chat a client can send: one user message.
inline ChatQuery helloQuery() {
    return {.model = "gpt-4",
            .messages = {{.role = Chat::Role::user, .content = ChatContent::string("Hello")}}};
}

// One streamed chat chunk carrying `content`, as the public API writes it.
inline std::string chunk(std::string_view content) {
    return R"({"id":"c","object":"chat.completion.chunk","created":1,"model":"m","choices":[{"index":0,"delta":{"content":")" +
           std::string(content) + R"("},"finish_reason":null}]})";
}

// One server-sent event carrying `data`.
inline std::string event(std::string_view data) {
    return "data: " + std::string(data) + "\n\n";
}

// The error inside an exception pointer as E, if it is one.
template <class E>
std::optional<E> errorAs(std::exception_ptr error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

// The decoded record written back as JSON (the text itself for a text
// result), or "error: …".
template <class T>
std::string outcome(Awaited<T>& awaited) {
    auto result = awaited.get();
    if (!result.isSuccess()) {
        const auto e = errorAs<std::exception>(result.error());
        return std::string("error: ") + (e ? e->what() : "?");
    }
    if constexpr (std::same_as<T, std::string>) {
        return result.value();
    } else {
        return encodeJSON(result.value());
    }
}

// A port on 127.0.0.1 that nothing listens on.
inline int closedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

// A transport that notes every request it is handed, then sends it through a
// real one; with a stand-in host it sends to that host instead, so a client
// that names a host of its own (an Azure resource) still reaches the
// loopback server, and the address it formed can be checked here.
class RecordingSession final : public URLSessionProtocol {
public:
    explicit RecordingSession(std::shared_ptr<URLSessionProtocol> transport,
                              std::string standInHost = {})
        : transport_(std::move(transport)), standInHost_(std::move(standInHost)) {}

    using URLSessionProtocol::dataTask;
    std::shared_ptr<URLSessionDataTaskProtocol> dataTask(URLRequest request,
                                                         URLSessionDataDelegate delegate) override {
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(request);
        }
        if (!standInHost_.empty()) {
            const auto hostStart = request.url.find("://") + 3;
            const auto hostEnd = request.url.find_first_of("/?#", hostStart);
            request.url.replace(hostStart, hostEnd - hostStart, standInHost_);
        }
        return transport_->dataTask(std::move(request), std::move(delegate));
    }

    std::vector<URLRequest> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    std::shared_ptr<URLSessionProtocol> transport_;
    std::string standInHost_;
    mutable std::mutex mutex_;
    std::vector<URLRequest> sent_;
};

// An HTTPS loopback server and a transport that trusts it (the clients only
// speak https).
struct SecureLoopback {
    TestCertificate certificate;
    LoopbackServer server{certificate.tls()};
    std::shared_ptr<CurlURLSession> session = std::make_shared<CurlURLSession>(
        CurlURLSession::Options{.caFile = certificate.certificateFile()});
};

// Public-API clients of an HTTPS loopback server, for fixtures that make a
// fresh client per case (or one of an unreachable host).
struct OpenAILoopback {
    std::unique_ptr<OpenAI> client(std::string host = {}) {
        return std::make_unique<OpenAI>(
            OpenAI::Configuration{.token = "sk-test",
                                  .host = host.empty() ? server.hostAndPort() : host,
                                  .timeoutInterval = 30},
            loopback.session);
    }

    SecureLoopback loopback;
    LoopbackServer& server = loopback.server;
};

}  // namespace morlane::test
