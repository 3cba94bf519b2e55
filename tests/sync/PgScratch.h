#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/CloudDatabase.h"
#include "sync/CloudServerSettings.h"
#include "sync/PgConnection.h"

namespace morlane::test {

// The PostgreSQL server test.sh starts, from the libpq parameters in
// MORLANE_TEST_PG; none when the variable is absent (the tests that need it
// skip, saying so).
std::optional<PgParameters> testServer();
inline constexpr const char* noTestServer =
    "MORLANE_TEST_PG is not set: run ./test.sh, which starts a PostgreSQL server for these tests";

// The zone the cloud clients' tests write to, and a write of one assistant
// record of that name.
inline const std::string zone = "pri-app";
inline CloudWrite save(const std::string& name) {
    return {"chatAssistant", name, {{"name", std::string(name)}}, false};
}

// A database and users of its own for one test, on a server reached with
// superuser parameters; all of it dropped at the end.
class PgScratch {
public:
    explicit PgScratch(PgParameters admin);
    ~PgScratch();
    PgScratch(const PgScratch&) = delete;
    PgScratch& operator=(const PgScratch&) = delete;

    const std::string& database() const { return database_; }

    // A new login user, named from the prefix and made unique; its password
    // is `passwordOf(name)`.
    std::string addUser(std::string_view prefix);
    static std::string passwordOf(const std::string& user) { return user + "-secret"; }
    // Makes the user the database's owner, who may make the tables.
    void giveDatabaseTo(const std::string& user);
    // Runs the shipped SQL as the superuser.
    void installSchema();

    CloudServerSettings settingsFor(const std::string& user) const;
    PgParameters parametersFor(const std::string& user, const std::string& password) const;

    // A connection to the scratch database as the superuser, or as a user.
    PgConnection& admin();
    PgConnection& as(const std::string& user);

private:
    std::string value(std::string_view key) const;

    PgParameters adminParameters_;
    std::string database_;
    std::vector<std::string> users_;
    PgWaker waker_;
    std::unique_ptr<PgConnection> server_;
    std::unique_ptr<PgConnection> admin_;
    std::vector<std::pair<std::string, std::unique_ptr<PgConnection>>> users;
};

}  // namespace morlane::test
