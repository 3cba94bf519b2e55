/*
 * Checks how the four texts typed for the cloud server are read: they either give settings or
 * throw an error that carries the reason. One table covers both outcomes, and a second test ties
 * accepted fields to isConfigured.
 */
#include <gtest/gtest.h>

#include <optional>

#include "foundation/LocalizedText.h"
#include "sync/CloudSettingsFields.h"

namespace morlane {
namespace {

TEST(CloudSettingsFields, FieldsGiveTheSettingsOrTheReason) {
    struct Case {
        const char* name;
        const char* host;
        const char* port;
        const char* database;
        const char* user;
        // Exactly one of these two is set in each row: settings when the fields must be accepted,
        // refusal when they must be turned down.
        std::optional<CloudServerSettings> settings;
        const LocalizedText* refusal;
    };
    // Surrounding blanks are trimmed before the checks, so only a blank inside the host is
    // refused. A socket folder must start with a slash, and a port must be digits only, from 1 to
    // 65535.
    const Case cases[] = {
        {"trimmed", " db.example.org ", " 6543 ", " morlane\t", " alice ",
         CloudServerSettings{"db.example.org", 6543, "morlane", "alice"}, nullptr},
        {"empty port is the default", "10.0.0.5", "", "m", "a",
         CloudServerSettings{"10.0.0.5", 5432, "m", "a"}, nullptr},
        {"socket folder", "/run/postgresql", "5432", "m", "a",
         CloudServerSettings{"/run/postgresql", 5432, "m", "a"}, nullptr},
        {"all empty switches sync off", "  ", "", "", " ", CloudServerSettings{"", 5432, "", ""},
         nullptr},
        {"no user", "db.example.org", "", "m", "", std::nullopt,
         &LocalizedText::cloudFieldsMissing},
        {"only a host", "db.example.org", "", "", "", std::nullopt,
         &LocalizedText::cloudFieldsMissing},
        {"list of hosts", "a.example.org,b.example.org", "", "m", "a", std::nullopt,
         &LocalizedText::cloudHostInvalid},
        {"inner blank", "db example.org", "", "m", "a", std::nullopt,
         &LocalizedText::cloudHostInvalid},
        {"relative folder", "run/postgresql", "", "m", "a", std::nullopt,
         &LocalizedText::cloudHostInvalid},
        {"port zero", "h", "0", "m", "a", std::nullopt, &LocalizedText::cloudPortInvalid},
        {"port too large", "h", "65536", "m", "a", std::nullopt, &LocalizedText::cloudPortInvalid},
        {"port with letters", "h", "54x", "m", "a", std::nullopt, &LocalizedText::cloudPortInvalid},
        {"negative port", "h", "-5432", "m", "a", std::nullopt, &LocalizedText::cloudPortInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const auto settings = readCloudFields(c.host, c.port, c.database, c.user);
            ASSERT_TRUE(c.settings.has_value()) << "accepted";
            EXPECT_EQ(settings, *c.settings);
        } catch (const CloudSettingsFieldsError& error) {
            ASSERT_NE(c.refusal, nullptr) << error.message();
            // Compares addresses, not words: the error must refer to the shared text itself, so
            // two reasons that happened to read alike would still be told apart.
            EXPECT_EQ(&error.text(), c.refusal) << error.message();
            EXPECT_EQ(error.message(), c.refusal->value());
        }
    }
}

// Leaving everything empty is a valid way to switch sync off, so it is accepted yet not
// configured. Partly filled fields are refused instead.
TEST(CloudSettingsFields, AcceptedFieldsAreConfiguredUnlessAllEmpty) {
    EXPECT_TRUE(readCloudFields("h", "", "m", "a").isConfigured());
    EXPECT_FALSE(readCloudFields("", "", "", "").isConfigured());
}

}  // namespace
}  // namespace morlane
