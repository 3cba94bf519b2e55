#pragma once

#include <memory>
#include <mutex>

#include "sync/CloudDatabase.h"
#include "sync/PgConnection.h"

namespace morlane {

// The user's cloud database on their own PostgreSQL server: zones and
// records in the schema "morlane" (see sync/sql/morlane-cloud.sql), each
// user's rows kept apart by row-level security. One connection for the
// calls, opened when needed and again after it broke; each listener has its
// own.
class PostgresCloud final : public CloudDatabase {
public:
    explicit PostgresCloud(PgParameters parameters);
    ~PostgresCloud() override;

    std::optional<CloudProblem> checkAccount() override;
    std::optional<CloudProblem> createZone(const std::string& zone) override;
    CloudResult<CloudZoneChanges> fetchChanges(const std::string& zone,
                                               const std::optional<CloudToken>& since,
                                               std::size_t limit) override;
    CloudResult<CloudModifyOutcome> modify(const std::string& zone,
                                           const std::vector<CloudWrite>& writes) override;
    std::unique_ptr<CloudPushListener> listen(CloudPushHandlers handlers) override;
    void interrupt() override;

    // How long connecting may take.
    static constexpr std::chrono::seconds connectLimit{10};

private:
    PgConnection& connection();
    void ensureSchema(PgConnection& c);

    PgParameters parameters_;
    PgWaker waker_;
    std::unique_ptr<PgConnection> connection_;
};

}  // namespace morlane
