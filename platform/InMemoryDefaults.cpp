/*
 * Keeps values in a map behind one mutex, which each method here holds until it returns. read
 * hands out a copy, so a later write does not change what a caller already has.
 */
#include "platform/InMemoryDefaults.h"

namespace morlane {

std::optional<Defaults::Value> InMemoryDefaults::read(const std::string& key, Kind) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void InMemoryDefaults::write(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(key, std::move(value));
}

void InMemoryDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
}

bool InMemoryDefaults::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

}  // namespace morlane
