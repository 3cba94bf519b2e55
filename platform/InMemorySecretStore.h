#pragma once

#include <map>
#include <mutex>

#include "platform/SecretStore.h"

namespace morlane {

// Secrets kept in memory, for tests. Writes take effect at once and report
// success before returning.
class InMemorySecretStore final : public SecretStore {
public:
    std::optional<Bytes> data(const std::string& name) const override;
    void setData(const std::string& name, std::optional<Bytes> value, Done done = {}) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Bytes> items_;
};

}  // namespace morlane
