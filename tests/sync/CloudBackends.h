/*
 * Lets one templated test body run against either database. The two structs share no base class:
 * the tests rely on both having the same member names and signatures, so a member added to one is
 * needed in the other as soon as a test uses it. Clients made by one backend object all reach the
 * same server, which is how two users, or a client and the administrator, meet.
 */
#pragma once

// The two cloud databases the contract suite runs against, behind one face:
// clients for two users, and what an administrator may do to a zone.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sync/MemoryCloud.h"
#include "sync/PostgresCloud.h"
#include "tests/sync/PgScratch.h"

namespace morlane::test {

struct MemoryBackend {
    static constexpr bool needsServer = false;

    // The member initializers below have already run when this body starts, so server and the
    // names are ready to use.
    MemoryBackend() {
        server->addUser(alice, "alice-secret");
        server->addUser(bob, "bob-secret");
    }
    std::unique_ptr<CloudDatabase> client(const std::string& user) {
        return clientWithPassword(user, user + "-secret");
    }
    std::unique_ptr<CloudDatabase> clientWithPassword(const std::string& user,
                                                      const std::string& password) {
        return std::make_unique<MemoryCloud>(server, user, password);
    }
    std::unique_ptr<CloudDatabase> unreachableClient() {
        // The switch belongs to the shared server, so clients made earlier are cut off as well.
        // Call this last in a test.
        server->setReachable(false);
        return client(alice);
    }
    void dropZone(const std::string& user, const std::string& zone) {
        server->dropZone(user, zone);
    }
    void renewEpoch(const std::string& user, const std::string& zone) {
        server->renewEpoch(user, zone);
    }

    std::shared_ptr<MemoryCloudServer> server = std::make_shared<MemoryCloudServer>();
    std::string alice = "alice";
    std::string bob = "bob";
};

struct PostgresBackend {
    static constexpr bool needsServer = true;

    // Dereferences testServer(), so a server must be there; needsServer tells the fixture to check
    // that before it builds this.
    PostgresBackend() : scratch(*testServer()) {
        alice = scratch.addUser("alice");
        bob = scratch.addUser("bob");
        scratch.installSchema();
    }
    std::unique_ptr<CloudDatabase> client(const std::string& user) {
        return clientWithPassword(user, PgScratch::passwordOf(user));
    }
    std::unique_ptr<CloudDatabase> clientWithPassword(const std::string& user,
                                                      const std::string& password) {
        return std::make_unique<PostgresCloud>(scratch.parametersFor(user, password));
    }
    std::unique_ptr<CloudDatabase> unreachableClient() {
        auto settings = scratch.settingsFor(alice);
        // libpq takes a host that starts with a slash as a folder of Unix sockets. This one does
        // not exist, so connecting fails without touching the network.
        settings.host = "/nonexistent/morlane-socket-folder";
        return std::make_unique<PostgresCloud>(
            settings.connectionParameters(PgScratch::passwordOf(alice)));
    }
    // As the user itself, by plain SQL: the administrator's tools are the
    // user's own here, and row-level security still applies.
    void dropZone(const std::string& user, const std::string& zone) {
        scratch.as(user).run("DELETE FROM morlane.zones WHERE name = $1", {zone});
    }
    void renewEpoch(const std::string& user, const std::string& zone) {
        // Only the epoch changes and the records stay, so tokens handed out earlier no longer
        // match the zone.
        scratch.as(user).run("UPDATE morlane.zones SET epoch = gen_random_uuid() WHERE name = $1",
                             {zone});
    }

    PgScratch scratch;
    std::string alice;
    std::string bob;
};

}  // namespace morlane::test
