/*
 * Keeps secrets in a map behind a mutex; setting a name to no value removes it.
 */
#include "platform/InMemorySecretStore.h"

namespace morlane {

std::optional<Bytes> InMemorySecretStore::data(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find(name);
    if (found == items_.end()) return std::nullopt;
    return found->second;
}

void InMemorySecretStore::setData(const std::string& name, std::optional<Bytes> value, Done done) {
    {
        std::lock_guard lock(mutex_);
        if (value) {
            items_.insert_or_assign(name, std::move(*value));
        } else {
            items_.erase(name);
        }
    }
    // Called after the lock is released, so the callback may use the store again without deadlock.
    if (done) done({.stored = true, .reason = {}});
}

}  // namespace morlane
