/*
 * Creates a database and login roles for one test on a running PostgreSQL server, and drops them
 * in the destructor. The connection made in the constructor is to another database than the
 * scratch one, so it can create and later drop it. Connections into the scratch database are
 * opened on first request and kept for reuse, all sharing one waker.
 */
#include "tests/sync/PgScratch.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <random>

#include "sync/CloudSchemaSql.h"

namespace morlane::test {

namespace {

std::string uniqueSuffix() {
    static std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    std::string suffix;
    auto n = random();
    // Takes the lowest four bits each round: a number ending in hex 2f starts the suffix with
    // "f2". Ten rounds use 40 of the 64 bits.
    for (int i = 0; i < 10; ++i, n >>= 4) suffix += digits[n & 15];
    return suffix;
}

PgParameters withValue(PgParameters parameters, const std::string& key, const std::string& value) {
    for (auto& [k, v] : parameters)
        if (k == key) {
            v = value;
            return parameters;
        }
    parameters.emplace_back(key, value);
    return parameters;
}

}  // namespace

std::optional<PgParameters> testServer() {
    const char* text = std::getenv("MORLANE_TEST_PG");
    // An empty variable counts as an absent one.
    if (!text || !*text) return std::nullopt;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(text, &error);
    if (!options) {
        PQfreemem(error);
        return std::nullopt;
    }
    PgParameters parameters;
    // libpq lists every option it knows, ending with a null keyword; those the text does not set
    // have a null value and are left out.
    for (auto* option = options; option->keyword; ++option)
        if (option->val) parameters.emplace_back(option->keyword, option->val);
    PQconninfoFree(options);
    return parameters;
}

PgScratch::PgScratch(PgParameters admin)
    : adminParameters_(std::move(admin)), database_("morlane_test_" + uniqueSuffix()) {
    server_ = PgConnection::open(adminParameters_, waker_, std::chrono::seconds(30));
    server_->execute("CREATE DATABASE " + database_);
}

PgScratch::~PgScratch() {
    // Our own sessions are closed first, and FORCE ends those still open. The roles go after the
    // database, because PostgreSQL refuses to drop a role that still owns something.
    users.clear();
    admin_.reset();
    try {
        server_->execute("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
        for (const auto& user : users_) server_->execute("DROP ROLE IF EXISTS " + user);
    } catch (const PgError&) {
        // The server is thrown away after the run anyway.
    }
}

std::string PgScratch::value(std::string_view key) const {
    for (const auto& [k, v] : adminParameters_)
        if (k == key) return v;
    return {};
}

std::string PgScratch::addUser(std::string_view prefix) {
    const std::string name = std::string(prefix) + "_" + uniqueSuffix();
    server_->run("SELECT 1");  // the connection is alive before the role is made
    // The name is not quoted, so the prefix must be a plain lowercase identifier: the server would
    // fold capitals, and the login name would no longer match.
    server_->execute("CREATE ROLE " + name + " LOGIN PASSWORD '" + passwordOf(name) + "'");
    users_.push_back(name);
    return name;
}

void PgScratch::giveDatabaseTo(const std::string& user) {
    server_->execute("ALTER DATABASE " + database_ + " OWNER TO " + user);
}

void PgScratch::installSchema() {
    admin().execute(cloudSchemaSql);
}

CloudServerSettings PgScratch::settingsFor(const std::string& user) const {
    const auto port = value("port");
    // Without a port among the parameters, PostgreSQL's usual 5432 is used.
    return {value("host"), port.empty() ? 5432 : std::stoll(port), database_, user};
}

PgParameters PgScratch::parametersFor(const std::string& user, const std::string& password) const {
    return settingsFor(user).connectionParameters(password);
}

PgConnection& PgScratch::admin() {
    if (!admin_)
        admin_ = PgConnection::open(withValue(adminParameters_, "dbname", database_), waker_,
                                    std::chrono::seconds(30));
    return *admin_;
}

PgConnection& PgScratch::as(const std::string& user) {
    for (auto& [name, connection] : users)
        if (name == user) return *connection;
    users.emplace_back(user, PgConnection::open(parametersFor(user, passwordOf(user)), waker_,
                                                std::chrono::seconds(30)));
    // The vector holds pointers, so a reference returned earlier stays valid when more users are
    // added.
    return *users.back().second;
}

}  // namespace morlane::test
