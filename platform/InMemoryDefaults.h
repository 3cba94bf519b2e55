#pragma once

#include <map>
#include <mutex>

#include "platform/Defaults.h"

namespace morlane {

// Preferences kept in memory: for tests and for runs that must leave the
// user's real settings alone.
class InMemoryDefaults final : public Defaults {
public:
    // Values keep their type here, so the kind asked for changes nothing.
    std::optional<Value> read(const std::string& key, Kind kind) const override;
    void write(const std::string& key, Value value) override;
    void remove(const std::string& key) override;

    bool contains(const std::string& key) const;
    // The value as it was written, whatever its type.
    std::optional<Value> stored(const std::string& key) const { return read(key, Kind::text); }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Value> values_;
};

}  // namespace morlane
