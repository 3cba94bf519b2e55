/*
 * Loads and saves the cloud server's settings and turns them into libpq parameters. The password
 * travels apart from the rest, through the secret store, and joins them only in
 * connectionParameters. There the form of the host alone decides how the connection is encrypted,
 * so a change to transport() or isLoopback() changes which servers must show a certificate.
 */
#include "sync/CloudServerSettings.h"

#include <arpa/inet.h>

#include <algorithm>

#include "platform/Blanks.h"

namespace morlane {

namespace {

bool isLoopback(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

}  // namespace

DefaultsKey<std::string> CloudServerSettings::hostKey() {
    return defaultsKey("cloudHost", "");
}
DefaultsKey<std::int64_t> CloudServerSettings::portKey() {
    return defaultsKey<std::int64_t>("cloudPort", defaultPort);
}
DefaultsKey<std::string> CloudServerSettings::databaseKey() {
    return defaultsKey("cloudDatabase", "");
}
DefaultsKey<std::string> CloudServerSettings::userKey() {
    return defaultsKey("cloudUser", "");
}

CloudServerSettings CloudServerSettings::load(const Defaults& defaults) {
    // Trimmed on reading as well as on saving, so a stored value of blanks counts as empty in
    // isConfigured().
    return {trimmedString(defaults.get(hostKey())), defaults.get(portKey()),
            trimmedString(defaults.get(databaseKey())), trimmedString(defaults.get(userKey()))};
}

void CloudServerSettings::save(Defaults& defaults) const {
    defaults.set(hostKey(), trimmedString(host));
    defaults.set(portKey(), port);
    defaults.set(databaseKey(), trimmedString(database));
    defaults.set(userKey(), trimmedString(user));
}

std::optional<std::string> CloudServerSettings::loadPassword(const SecretStore& secrets) {
    return secrets.text(std::string(passwordItem));
}

void CloudServerSettings::savePassword(SecretStore& secrets,
                                       const std::optional<std::string>& password,
                                       SecretStore::Done done) {
    std::optional<std::string> stored;
    if (password && !password->empty()) stored = password;
    secrets.setText(std::string(passwordItem), stored, std::move(done));
}

bool CloudServerSettings::isConfigured() const {
    // libpq splits the host at commas, but transport() judges the whole string: "/run,db" would
    // count as a socket and turn encryption off for "db" too.
    return !host.empty() && !database.empty() && !user.empty() && port > 0 && port <= 65535 &&
           host.find(',') == std::string::npos;
}

CloudServerSettings::Transport CloudServerSettings::transport() const {
    if (host.starts_with('/')) return Transport::socket;
    if (isLoopback(host)) return Transport::loopback;
    return Transport::verifiedTls;
}

PgParameters CloudServerSettings::connectionParameters(const std::optional<std::string>& password,
                                                       std::string_view authorities) const {
    // The keepalive numbers add up to the minute: 30 seconds idle, then 3 probes 10 seconds apart.
    // GSS encryption is disabled because libpq would otherwise try it ahead of TLS, leaving
    // sslmode without effect.
    PgParameters parameters = {
        {"host", host},
        {"port", std::to_string(port)},
        {"dbname", database},
        {"user", user},
        {"application_name", "Morlane"},
        {"client_encoding", "UTF8"},
        {"gssencmode", "disable"},
        // A server that stops answering is noticed within a minute.
        {"keepalives", "1"},
        {"keepalives_idle", "30"},
        {"keepalives_interval", "10"},
        {"keepalives_count", "3"},
        // And the server notices a machine that vanished within a minute
        // too: a batch it left open would hold its zone's row lock, and so
        // every other machine's batches, for hours.
        {"options",
         "-c tcp_keepalives_idle=30 -c tcp_keepalives_interval=10 -c tcp_keepalives_count=3 "
         "-c idle_in_transaction_session_timeout=60s"},
    };
    // Without this entry libpq looks for a password in its own sources, such as the user's
    // password file.
    if (password && !password->empty()) parameters.emplace_back("password", *password);
    switch (transport()) {
        case Transport::socket:
            parameters.emplace_back("sslmode", "disable");
            break;
        case Transport::loopback:
            parameters.emplace_back("sslmode", "prefer");
            break;
        case Transport::verifiedTls:
            // Checks both the certificate's chain, against the given authorities, and that it was
            // issued for this host name.
            parameters.emplace_back("sslmode", "verify-full");
            parameters.emplace_back("sslrootcert", std::string(authorities));
            break;
    }
    return parameters;
}

}  // namespace morlane
