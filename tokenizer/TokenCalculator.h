#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tokenizer/Encoding.h"

namespace morlane {

// Holds the byte-pair encoding that every token count of the chat uses
// (the encoding of "gpt-4"). The encoding loads in the background from the
// moment the calculator is made; until then, and for good if loading fails,
// `encoder()` is null and callers count 0. It is set once and never changed,
// so callers on any thread read it without locks.
//
// A failed load is written to the console and kept, so the application can
// tell the user why counts stay at 0 (`loadState`, `observeLoad`).
class TokenCalculator {
public:
    // Gives the encoding, or null when there is none; may throw.
    using Loader = std::function<std::shared_ptr<const Encoding>()>;
    // Runs a job on some thread other than the caller's, or later.
    using Executor = std::function<void(std::function<void()>)>;
    enum class LoadState { loading, ready, unavailable };
    // Told how a load ended: `ready`, or `unavailable` and why.
    using LoadObserver = std::function<void(LoadState, const std::string& reason)>;

    // The chat's encoding (that of "gpt-4") from the installed rank files.
    // The application makes its one calculator with it and owns the thread
    // the load runs on.
    static Loader installedChatEncoding();

    // Starts loading through `executor` and returns at once.
    TokenCalculator(Loader loader, const Executor& executor);
    // Once it returns, no observer runs any more.
    ~TokenCalculator();
    TokenCalculator(const TokenCalculator&) = delete;
    TokenCalculator& operator=(const TokenCalculator&) = delete;

    std::shared_ptr<const Encoding> encoder() const {
        return state_->encoder.load(std::memory_order_acquire);
    }

    // Asks the loader for the encoding on the calling thread and stores it
    // unless one is stored already. Construction runs this in the background;
    // a failure leaves `encoder()` as it was.
    void loadEncoder() { loadInto(*state_, loader_); }

    // `ready` once an encoding is stored (a moment after `encoder()` has it);
    // `unavailable` while the last load failed and none is stored; `loading`
    // before any load has finished.
    LoadState loadState() const;
    // Why the last load failed; empty unless the state is `unavailable`.
    std::string loadFailure() const;

    // Calls `observer` with the end of every load until one succeeds:
    // `unavailable` and the reason for each failed load, then `ready` once.
    // It runs on the thread that ran the load; and at once, on this thread,
    // with the present state unless that is still `loading`. Observers run
    // under the calculator's lock: they may read its state, but should only
    // hand the news on (to the main thread, say), not wait for other threads.
    void observeLoad(LoadObserver observer);

private:
    // Shared with the loading job, which may outlive a calculator made for a
    // short while (in a test) and must not write into a dead object.
    struct State {
        std::atomic<std::shared_ptr<const Encoding>> encoder;
        // Guards the fields below; recursive so observers may read the state.
        mutable std::recursive_mutex mutex;
        LoadState outcome = LoadState::loading;
        std::string failure;
        std::vector<LoadObserver> observers;
    };

    static void loadInto(State& state, const Loader& loader);
    static void recordFailure(State& state, const std::string& reason);
    static void tell(State& state, LoadState outcome, const std::string& reason);

    Loader loader_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace morlane
