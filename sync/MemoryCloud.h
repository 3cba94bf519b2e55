#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sync/CloudDatabase.h"

namespace morlane {

// A cloud server in memory, for fast tests: users with passwords, their
// zones and records, change numbers and pushes, kept as the PostgreSQL
// server keeps them (fields stored as their JSON text, values it would
// refuse refused). Several clients (devices) share one. Safe from any
// thread; pushes are delivered on the thread that made the change.
class MemoryCloudServer {
public:
    void addUser(const std::string& user, const std::string& password);

    // While unreachable every call fails and every listener is lost.
    void setReachable(bool reachable);
    // How often a client tried to reach the server (checks and listeners).
    int connectionAttempts() const;

    // What an administrator may do to a zone on the server.
    void dropZone(const std::string& user, const std::string& zone);
    void renewEpoch(const std::string& user, const std::string& zone);

    std::int64_t lastNumber(const std::string& user, const std::string& zone) const;
    std::optional<CloudRecordChange> record(const std::string& user, const std::string& zone,
                                            const std::string& name) const;
    // Records and tombstones of the zone.
    std::size_t recordCount(const std::string& user, const std::string& zone) const;

private:
    friend class MemoryCloud;
    friend class MemoryCloudListener;

    struct StoredRecord {
        std::string type;
        std::string fieldsJson;
        std::int64_t number = 0;
        bool deleted = false;
    };
    struct Zone {
        std::string epoch;
        std::int64_t lastNumber = 0;
        std::map<std::string, StoredRecord> records;
    };
    struct Listener {
        std::string user;
        CloudPushHandlers handlers;
    };

    std::optional<CloudProblem> reach(const std::string& user, const std::string& password);
    void notify(const std::string& user, const CloudPush& push);
    void loseListeners();

    mutable std::mutex mutex_;
    bool reachable_ = true;
    int attempts_ = 0;
    std::map<std::string, std::string> passwords_;
    std::map<std::pair<std::string, std::string>, Zone> zones_;
    std::map<std::uint64_t, std::shared_ptr<Listener>> listeners_;
    std::uint64_t nextListener_ = 0;
};

// One client of a MemoryCloudServer, signed in as one user.
class MemoryCloud final : public CloudDatabase {
public:
    MemoryCloud(std::shared_ptr<MemoryCloudServer> server, std::string user, std::string password);

    std::optional<CloudProblem> checkAccount() override;
    std::optional<CloudProblem> createZone(const std::string& zone) override;
    CloudResult<CloudZoneChanges> fetchChanges(const std::string& zone,
                                               const std::optional<CloudToken>& since,
                                               std::size_t limit) override;
    CloudResult<CloudModifyOutcome> modify(const std::string& zone,
                                           const std::vector<CloudWrite>& writes) override;
    std::unique_ptr<CloudPushListener> listen(CloudPushHandlers handlers) override;
    void interrupt() override;

private:
    std::optional<CloudProblem> refusedCall() const;

    std::shared_ptr<MemoryCloudServer> server_;
    std::string user_;
    std::string password_;
    std::atomic<bool> interrupted_ = false;
};

}  // namespace morlane
