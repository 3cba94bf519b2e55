/*
 * Checks how the cloud server settings become PostgreSQL connection parameters, when they count as
 * complete, and how they are stored. The form of the host alone picks the transport, and the
 * transport picks the sslmode and whether a root certificate is named. The password is not part of
 * the settings: it is handed to connectionParameters separately and kept in the secret store,
 * while the other values go to the defaults. In-memory stores take the place of both.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "platform/InMemoryDefaults.h"
#include "platform/InMemorySecretStore.h"
#include "sync/CloudServerSettings.h"

namespace morlane::test {
namespace {

using Transport = CloudServerSettings::Transport;

// The parameters come as a list of pairs, in which a key could appear twice. A map would hide that
// by keeping the last value, so a repeat is reported before it is overwritten.
std::map<std::string, std::string> asMap(const PgParameters& parameters) {
    std::map<std::string, std::string> map;
    for (const auto& [key, value] : parameters) {
        EXPECT_FALSE(map.contains(key)) << key << " given twice";
        map[key] = value;
    }
    return map;
}

TEST(CloudServerSettingsTest, TheHostDecidesHowTheConnectionIsProtected) {
    const struct {
        const char* host;
        Transport transport;
        const char* sslmode;
    } cases[] = {
        {"/var/run/postgresql", Transport::socket, "disable"},
        {"localhost", Transport::loopback, "prefer"},
        {"127.0.0.1", Transport::loopback, "prefer"},
        {"127.8.9.10", Transport::loopback, "prefer"},
        {"::1", Transport::loopback, "prefer"},
        {"db.example.org", Transport::verifiedTls, "verify-full"},
        {"10.0.0.5", Transport::verifiedTls, "verify-full"},
        {"localhost.example.org", Transport::verifiedTls, "verify-full"},
        {"128.0.0.1", Transport::verifiedTls, "verify-full"},
        {"::2", Transport::verifiedTls, "verify-full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const CloudServerSettings settings{c.host, 6543, "morlane", "alice"};
        EXPECT_EQ(settings.transport(), c.transport);
        const auto parameters = asMap(settings.connectionParameters(std::string("pw")));
        EXPECT_EQ(parameters.at("sslmode"), c.sslmode);
        // verify-full needs a root certificate to check against, and libpq would otherwise look
        // for one in the user's own ~/.postgresql folder. The other modes name none.
        EXPECT_EQ(parameters.contains("sslrootcert"), c.transport == Transport::verifiedTls);
        if (c.transport == Transport::verifiedTls) {
            EXPECT_EQ(parameters.at("sslrootcert"), "/etc/ssl/certs/ca-certificates.crt");
        }
        EXPECT_EQ(parameters.at("host"), c.host);
        EXPECT_EQ(parameters.at("port"), "6543");
        EXPECT_EQ(parameters.at("password"), "pw");
        EXPECT_EQ(parameters.at("keepalives"), "1");
    }
}

TEST(CloudServerSettingsTest, ValuesStayValuesWhateverTheyHold) {
    // Each setting is one parameter: text that would read as more parameters
    // in a connection string stays inside its own.
    const CloudServerSettings settings{"db.example.org", 5432, "x sslmode=disable",
                                       "alice' host=evil"};
    const auto parameters = asMap(settings.connectionParameters(std::string("a b=c")));
    EXPECT_EQ(parameters.at("dbname"), "x sslmode=disable");
    EXPECT_EQ(parameters.at("user"), "alice' host=evil");
    EXPECT_EQ(parameters.at("password"), "a b=c");
    // The sslmode text inside the database name has not weakened the mode chosen from the host.
    EXPECT_EQ(parameters.at("sslmode"), "verify-full");
    EXPECT_FALSE(asMap(settings.connectionParameters(std::nullopt)).contains("password"));
}

TEST(CloudServerSettingsTest, OnlyACompleteSingleServerIsConfigured) {
    // Every part is needed, and the port must lie between 1 and 65535; 0 and 65536 are the first
    // values outside on either side.
    const struct {
        CloudServerSettings settings;
        bool configured;
    } cases[] = {
        {{"db.example.org", 5432, "morlane", "alice"}, true},
        {{"", 5432, "morlane", "alice"}, false},
        {{"db.example.org", 5432, "", "alice"}, false},
        {{"db.example.org", 5432, "morlane", ""}, false},
        {{"db.example.org", 0, "morlane", "alice"}, false},
        {{"db.example.org", 65536, "morlane", "alice"}, false},
        // A list of hosts could send the password to a second server without
        // the protection the first one's form gave.
        {{"127.0.0.1,db.example.org", 5432, "morlane", "alice"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.settings.isConfigured(), c.configured)
            << c.settings.host << ":" << c.settings.port;
}

TEST(CloudServerSettingsTest, TheSettingsLiveInTheDefaultsAndThePasswordInTheKeychain) {
    InMemoryDefaults defaults;
    InMemorySecretStore secrets;
    // Empty defaults load as a default-constructed value, so a first launch and a cleared
    // configuration look the same, with port 5432 already filled in.
    EXPECT_EQ(CloudServerSettings::load(defaults), CloudServerSettings{});
    EXPECT_EQ(CloudServerSettings{}.port, 5432);

    // Blanks and line ends around the texts are dropped on saving, before anything is written. The
    // raw reads below prove this, since a load that trimmed would hide untrimmed values in the
    // store.
    CloudServerSettings{" db.example.org\n", 6000, " morlane ", "alice "}.save(defaults);
    EXPECT_EQ(
        std::get<std::string>(*defaults.read("com.veldarine.gpt.cloudHost", Defaults::Kind::text)),
        "db.example.org");
    EXPECT_EQ(std::get<std::int64_t>(
                  *defaults.read("com.veldarine.gpt.cloudPort", Defaults::Kind::integer)),
              6000);
    EXPECT_EQ(std::get<std::string>(
                  *defaults.read("com.veldarine.gpt.cloudDatabase", Defaults::Kind::text)),
              "morlane");
    EXPECT_EQ(
        std::get<std::string>(*defaults.read("com.veldarine.gpt.cloudUser", Defaults::Kind::text)),
        "alice");
    EXPECT_EQ(CloudServerSettings::load(defaults),
              (CloudServerSettings{"db.example.org", 6000, "morlane", "alice"}));

    CloudServerSettings::savePassword(secrets, std::string("s3cret"));
    EXPECT_EQ(secrets.text("cloudPassword"), "s3cret");
    EXPECT_EQ(CloudServerSettings::loadPassword(secrets), "s3cret");
    // Saving an empty password means having none: loading gives nullopt, so no password parameter
    // would be sent, rather than one without content.
    CloudServerSettings::savePassword(secrets, std::string());
    EXPECT_EQ(CloudServerSettings::loadPassword(secrets), std::nullopt);
}

}  // namespace
}  // namespace morlane::test
