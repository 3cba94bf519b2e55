#pragma once

namespace morlane {

// The user-defaults flag the store keeps: "com.veldarine.gpt.migrateDatabase",
// true once the one-time copy of the old database has started.
class StoreDefaults {
public:
    virtual ~StoreDefaults() = default;
    virtual bool migrateDatabase() const = 0;
    virtual void setMigrateDatabase(bool value) = 0;
};

}  // namespace morlane
