#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "tokenizer/Encoding.h"

namespace morlane {

// Holds the byte-pair encoding that every token count of the chat uses
// (the encoding of "gpt-4"). The encoding loads in the background from the
// moment the calculator is made; until then, and for good if loading fails,
// `encoder()` is null and callers count 0. It is set once and never changed,
// so callers on any thread read it without locks.
class TokenCalculator {
public:
    // Gives the encoding, or null when there is none; may throw.
    using Loader = std::function<std::shared_ptr<const Encoding>()>;
    // Runs a job on some thread other than the caller's, or later.
    using Executor = std::function<void(std::function<void()>)>;

    // Starts loading through `executor` and returns at once.
    TokenCalculator(Loader loader, const Executor& executor);
    TokenCalculator(const TokenCalculator&) = delete;
    TokenCalculator& operator=(const TokenCalculator&) = delete;

    std::shared_ptr<const Encoding> encoder() const {
        return state_->encoder.load(std::memory_order_acquire);
    }

    // Asks the loader for the encoding on the calling thread and stores it
    // unless one is stored already. Construction runs this in the background;
    // a failure leaves `encoder()` as it was.
    void loadEncoder() { loadInto(*state_, loader_); }

private:
    // Shared with the loading job, which may outlive a calculator made for a
    // short while (in a test) and must not write into a dead object.
    struct State {
        std::atomic<std::shared_ptr<const Encoding>> encoder;
    };

    static void loadInto(State& state, const Loader& loader);

    Loader loader_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace morlane
