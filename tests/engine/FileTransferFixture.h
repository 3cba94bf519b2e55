#pragma once

#include <openssl/evp.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ai-client/URLSessionProtocol.h"
#include "engine/Notifications.h"
#include "tests/engine/EngineFixture.h"

namespace morlane::test {

// The SHA-256 of some bytes, in hexadecimal.
inline std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

inline std::string fileContents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline std::set<std::string> fileNamesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.insert(entry.path().filename().string());
    return names;
}

// The transport the view model sends through, watched: every request handed
// to it, and the end of every transfer with its error (null: answered).
class WatchedSession final : public URLSessionProtocol {
public:
    // `wake` is called after every delivery of body bytes and every end,
    // from the transport's thread.
    WatchedSession(std::shared_ptr<URLSessionProtocol> transport, std::function<void()> wake)
        : transport_(std::move(transport)), wake_(std::move(wake)) {}

    using URLSessionProtocol::dataTask;
    std::shared_ptr<URLSessionDataTaskProtocol> dataTask(URLRequest request,
                                                         URLSessionDataDelegate delegate) override {
        {
            std::lock_guard lock(state_->mutex);
            state_->sent.push_back(request);
        }
        if (delegate.onData)
            delegate.onData = [wake = wake_,
                               take = std::move(delegate.onData)](std::string_view bytes) {
                take(bytes);
                if (wake) wake();
            };
        delegate.onComplete = [state = state_, wake = wake_,
                               end = std::move(delegate.onComplete)](std::exception_ptr error) {
            if (end) end(error);
            {
                std::lock_guard lock(state->mutex);
                state->ends.push_back(error);
                state->changed.notify_all();
            }
            if (wake) wake();
        };
        return transport_->dataTask(std::move(request), std::move(delegate));
    }

    std::vector<URLRequest> sent() const {
        std::lock_guard lock(state_->mutex);
        return state_->sent;
    }
    std::vector<std::exception_ptr> ends() const {
        std::lock_guard lock(state_->mutex);
        return state_->ends;
    }
    // Waits (bounded) until `count` transfers have ended.
    [[nodiscard]] bool waitForEnds(std::size_t count) const {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::seconds(20),
                                        [&] { return state_->ends.size() >= count; });
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        std::vector<URLRequest> sent;
        std::vector<std::exception_ptr> ends;
    };
    std::shared_ptr<URLSessionProtocol> transport_;
    std::function<void()> wake_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Holds each request in the server until the test lets it answer, and counts
// how many are held at once. Requests are told apart by a key the test
// chooses (a file name, a path). When the gate goes, whatever it still holds
// is let go, so no server thread waits on past the test.
class RequestGate {
public:
    using Key = std::function<std::string(const LoopbackServer::Request&)>;
    using Answer = std::function<LoopbackServer::Reply(const LoopbackServer::Request&)>;

    RequestGate(std::function<void()> wake, Key key, Answer answer)
        : state_(std::make_shared<State>(std::move(wake), std::move(key), std::move(answer))) {}
    ~RequestGate() {
        std::lock_guard lock(state_->mutex);
        state_->everything = true;
        state_->released.notify_all();
    }
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    LoopbackServer::Handler handler() const {
        return [state = state_](const LoopbackServer::Request& request) {
            const std::string key = state->key(request);
            {
                std::lock_guard lock(state->mutex);
                ++state->open;
                state->peak = std::max(state->peak, state->open);
                state->arrived.push_back(key);
            }
            state->wake();
            std::unique_lock lock(state->mutex);
            state->released.wait_for(lock, std::chrono::seconds(20), [&] {
                return state->everything || std::ranges::count(state->letGo, key) > 0;
            });
            --state->open;
            lock.unlock();
            return state->answer(request);
        };
    }

    void letGo(const std::string& key) {
        std::lock_guard lock(state_->mutex);
        state_->letGo.push_back(key);
        state_->released.notify_all();
    }
    std::size_t arrived() const {
        std::lock_guard lock(state_->mutex);
        return state_->arrived.size();
    }
    int peak() const {
        std::lock_guard lock(state_->mutex);
        return state_->peak;
    }

private:
    struct State {
        State(std::function<void()> w, Key k, Answer a)
            : wake(std::move(w)), key(std::move(k)), answer(std::move(a)) {}
        std::function<void()> wake;
        Key key;
        Answer answer;
        std::mutex mutex;
        std::condition_variable released;
        std::vector<std::string> arrived;
        std::vector<std::string> letGo;
        bool everything = false;
        int open = 0;
        int peak = 0;
    };
    std::shared_ptr<State> state_;
};

// A view model on the public back end of the loopback server, sending
// through a watched transport, with its Downloads folder in the temporary
// folder.
class FileTransferFixture : public EngineFixture {
protected:
    FileTransferFixture() { useLoopbackOpenAI(); }

    ChatViewModel& startWatched() {
        return makeModel({.clients = &watchedClients, .icons = &icons, .webViews = &webViews});
    }

    // Leaves the view model without a client: an Azure setting cut short.
    void breakTheClient() {
        secrets.setText("AiSource_v2", "azure");
        secrets.setText("AzureSetting", std::string(R"({"apiKey":"cut short")"));
        notifications.post(Notifications::accountSettingChanges);
    }

    // Runs the main thread until `done` holds (bounded). The server's
    // handlers and the transport call `wake()` when something happened that
    // the main thread does not hear of by itself.
    [[nodiscard]] bool runUntil(const std::function<bool()>& done) {
        return scheduler.pumpUntil(done);
    }
    std::function<void()> wake() {
        return [&main = scheduler] { main.post([] {}); };
    }

    // The scheduler outlives the transport, whose last transfers may end as
    // the fixture goes.
    LoopbackServer& server = loopback.server;
    std::shared_ptr<WatchedSession> watch = std::make_shared<WatchedSession>(
        loopback.session, [&main = scheduler] { main.post([] {}); });
    SessionClientFactory watchedClients{watch};
    std::filesystem::path downloads = temp / "home" / "Downloads";
    ScopedEnv downloadsSetting{"XDG_DOWNLOAD_DIR", downloads.string()};
};

}  // namespace morlane::test
