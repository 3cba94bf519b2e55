#include "tokenizer/TokenCalculator.h"

#include <exception>

#include "platform/Console.h"
#include "tokenizer/Tokenizer.h"

namespace morlane {

TokenCalculator::TokenCalculator(Loader loader, const Executor& executor)
    : loader_(std::move(loader)) {
    executor([state = state_, loader = loader_] { loadInto(*state, loader); });
}

TokenCalculator::~TokenCalculator() {
    // A load still running finishes into the shared state, but tells nobody:
    // the observers belong to this calculator's owner, who is going away.
    std::lock_guard lock(state_->mutex);
    state_->observers.clear();
}

void TokenCalculator::loadInto(State& state, const Loader& loader) {
    std::shared_ptr<const Encoding> loaded;
    try {
        loaded = loader();
    } catch (const std::exception& error) {
        recordFailure(state, error.what());
        return;
    } catch (...) {
        recordFailure(state, "unknown error");
        return;
    }
    if (!loaded) {
        recordFailure(state, "the tokenizer has no encoding for the model");
        return;
    }
    // Set once: a second load must not swap the encoding under callers that
    // already count with it, nor announce it again.
    std::shared_ptr<const Encoding> absent;
    if (!state.encoder.compare_exchange_strong(absent, std::move(loaded),
                                               std::memory_order_acq_rel)) {
        return;
    }
    std::lock_guard lock(state.mutex);
    state.outcome = LoadState::ready;
    state.failure.clear();
    tell(state, LoadState::ready, {});
}

void TokenCalculator::recordFailure(State& state, const std::string& reason) {
    std::lock_guard lock(state.mutex);
    // A load that fails changes nothing for callers who count already; under
    // the lock, so a load that succeeded meanwhile is never undone.
    if (state.encoder.load(std::memory_order_acquire)) return;
    // The chat works on without counts, but every count reads 0 from now on:
    // say why, once per failed load.
    consoleLine("Token counts unavailable: " + reason);
    state.outcome = LoadState::unavailable;
    state.failure = reason;
    tell(state, LoadState::unavailable, reason);
}

void TokenCalculator::tell(State& state, LoadState outcome, const std::string& reason) {
    // A copy, so an observer that adds another does not move the list
    // under this loop.
    auto observers = state.observers;
    for (const auto& observer : observers) observer(outcome, reason);
}

TokenCalculator::LoadState TokenCalculator::loadState() const {
    std::lock_guard lock(state_->mutex);
    return state_->outcome;
}

std::string TokenCalculator::loadFailure() const {
    std::lock_guard lock(state_->mutex);
    return state_->failure;
}

void TokenCalculator::observeLoad(LoadObserver observer) {
    std::lock_guard lock(state_->mutex);
    state_->observers.push_back(observer);
    if (state_->outcome != LoadState::loading) observer(state_->outcome, state_->failure);
}

TokenCalculator::Loader TokenCalculator::installedChatEncoding() {
    return [] { return Tokenizer(Tokenizer::defaultDataFolder()).encodingForModel("gpt-4"); };
}

}  // namespace morlane
