#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Defaults.h"
#include "platform/SecretStore.h"
#include "sync/PgConnection.h"

namespace morlane {

// Where the user's cloud database is: a PostgreSQL server of their own.
// Kept in the defaults ("com.veldarine.gpt.cloudHost", "cloudPort",
// "cloudDatabase", "cloudUser"); the password is the keychain item
// "cloudPassword". The "Cloud" tab of the account pane edits them.
struct CloudServerSettings {
    // A host name, an address, or the folder of the server's socket (a path
    // starting with "/").
    std::string host;
    std::int64_t port = defaultPort;
    std::string database;
    std::string user;

    static constexpr std::int64_t defaultPort = 5432;
    static constexpr std::string_view passwordItem = "cloudPassword";
    // The system's certificate authorities, which vouch for a remote server.
    static constexpr std::string_view systemAuthorities = "/etc/ssl/certs/ca-certificates.crt";

    static DefaultsKey<std::string> hostKey();
    static DefaultsKey<std::int64_t> portKey();
    static DefaultsKey<std::string> databaseKey();
    static DefaultsKey<std::string> userKey();

    static CloudServerSettings load(const Defaults& defaults);
    void save(Defaults& defaults) const;
    static std::optional<std::string> loadPassword(const SecretStore& secrets);
    // An absent or empty password removes the item.
    static void savePassword(SecretStore& secrets, const std::optional<std::string>& password,
                             SecretStore::Done done = {});

    // Set up enough to try: host, database and user given, the port in
    // range, and a single host (a list of hosts is not supported).
    bool isConfigured() const;

    // The host's kind decides the transport: a socket folder needs no
    // encryption, loopback takes it when the server offers it, any other
    // host must prove itself with a certificate from `authorities`
    // ("verify-full").
    enum class Transport { socket, loopback, verifiedTls };
    Transport transport() const;

    // libpq's parameters for these settings.
    PgParameters connectionParameters(const std::optional<std::string>& password,
                                      std::string_view authorities = systemAuthorities) const;

    bool operator==(const CloudServerSettings&) const = default;
};

}  // namespace morlane
