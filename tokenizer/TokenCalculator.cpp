#include "tokenizer/TokenCalculator.h"

namespace morlane {

TokenCalculator::TokenCalculator(Loader loader, const Executor& executor)
    : loader_(std::move(loader)) {
    executor([state = state_, loader = loader_] { loadInto(*state, loader); });
}

void TokenCalculator::loadInto(State& state, const Loader& loader) {
    std::shared_ptr<const Encoding> loaded;
    try {
        loaded = loader();
    } catch (...) {
        // A missing or damaged file leaves the counts at 0 for this run; the
        // chat works on without them, so there is nobody to tell.
        return;
    }
    if (!loaded) return;
    // Set once: a second load (there is none today) must not swap the
    // encoding under callers that already count with it.
    std::shared_ptr<const Encoding> absent;
    state.encoder.compare_exchange_strong(absent, std::move(loaded), std::memory_order_acq_rel);
}

}  // namespace morlane
