/*
 * Checks how text typed into the key pane becomes a setting or a refusal. The two read functions
 * trim the fields, check them and either return the value or throw an error whose kind chooses the
 * message; azureFieldsOf goes the other way and fills the fields from a stored setting. The tables
 * mix accepted and refused rows, and one try block serves both.
 */
#include <gtest/gtest.h>

#include "foundation/LocalizedText.h"
#include "shell/core/KeyPaneFields.h"
#include "shell/core/SettingOpenAPIKeyError.h"

namespace morlane {
namespace {

using Problem = ServiceAddress::Problem;

TEST(KeyPaneFieldsTest, HostInputsGiveTheStoredItemOrTheMessage) {
    struct Case {
        const char* typed;
        std::optional<std::string> stored;  // when accepted
        std::optional<Problem> refused;
    };
    const Case cases[] = {
        {"", std::nullopt, std::nullopt},
        {"  \t\n", std::nullopt, std::nullopt},
        {" my.proxy.example:8443 ", "my.proxy.example:8443", std::nullopt},
        {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1", std::nullopt},
        {"HTTPS://Gateway.example/v1/", "HTTPS://Gateway.example/v1/", std::nullopt},
        {"https://[::1]:8443/v1", "https://[::1]:8443/v1", std::nullopt},
        {"[2001:db8::1]", "[2001:db8::1]", std::nullopt},
        // Only starts with the letters of a scheme: a host, kept.
        {"httpbin.example", "httpbin.example", std::nullopt},
        {"https://gw.example/v1?key=x", std::nullopt, Problem::query},
        {"https://gw.example/v1#frag", std::nullopt, Problem::fragment},
        {"https://me:pw@gw.example/v1", std::nullopt, Problem::userInfo},
        {"ftp://gw.example/", std::nullopt, Problem::scheme},
        {"gw.example/v1", std::nullopt, Problem::path},
        {"gw example", std::nullopt, Problem::malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        try {
            const OpenAIFields fields = readOpenAIFields(c.typed, "sk-1");
            // A row that should have been refused fails here when nothing was thrown.
            EXPECT_FALSE(c.refused);
            EXPECT_EQ(fields.host, c.stored);
        } catch (const HostFieldError& error) {
            // An accepted row that throws stops here, before the empty optional is dereferenced.
            ASSERT_TRUE(c.refused);
            EXPECT_EQ(error.problem(), *c.refused);
            EXPECT_FALSE(error.message().empty());
        }
    }
}

TEST(KeyPaneFieldsTest, EachRefusedHostSaysWhatIsWrongInItsOwnWords) {
    EXPECT_EQ(HostFieldError(Problem::query, {}).message(),
              LocalizedText::hostQueryRefused.value());
    EXPECT_EQ(HostFieldError(Problem::path, {}).message(), LocalizedText::hostPathRefused.value());
    // For a malformed host the parser's own detail follows the general message after a space.
    EXPECT_EQ(HostFieldError(Problem::malformed, "Bad hostname").message(),
              LocalizedText::hostInvalid.value() + " Bad hostname");
}

TEST(KeyPaneFieldsTest, BlanksAroundAPastedKeyGo) {
    EXPECT_EQ(readOpenAIFields("", " \tsk-abc\n").key, "sk-abc");
    // A key of blanks gives an empty key and no error, whereas the Azure fields refuse one.
    EXPECT_EQ(readOpenAIFields("", "   ").key, "");
}

TEST(KeyPaneFieldsTest, AzureFieldsGiveTheSettingOrTheFirstFailingCheck) {
    using Kind = SettingOpenAPIKeyError::Kind;
    struct Case {
        const char* name;
        AzureFields fields;
        std::optional<Kind> error;
        AzureOpenAISetting stored;  // when accepted
    };
    // The checks run in order and the first failure wins: with key and resource both blank, the
    // key is reported. The first, third and fourth deployment fields belong to gpt-3.5-turbo,
    // gpt-4 and gpt-4-32k, and a blank one leaves no entry. The resource has to be a single DNS
    // label, so a dot or a slash is refused, and 64 letters are one more than a label may have.
    const Case cases[] = {
        {"all filled, trimmed",
         {" k ", " res-1 ", " 2024-02-01 ", {" d35 ", "", "\td4", ""}},
         std::nullopt,
         {"k", "res-1", "2024-02-01", {{"gpt-3.5-turbo", "d35"}, {"gpt-4", "d4"}}}},
        {"empty version takes the default",
         {"k", "res", "  ", {"", "", "", "d432"}},
         std::nullopt,
         {"k", "res", "2023-05-15", {{"gpt-4-32k", "d432"}}}},
        {"blank key", {"   ", "res", "", {"d", "", "", ""}}, Kind::emptyAPIKey, {}},
        {"blank key and no resource", {"", "", "", {}}, Kind::emptyAPIKey, {}},
        {"blank resource", {"k", " \n", "", {"d", "", "", ""}}, Kind::resourceName, {}},
        {"resource with a dot",
         {"k", "evil.example", "", {"d", "", "", ""}},
         Kind::resourceNameNotALabel,
         {}},
        {"resource with a slash",
         {"k", "a/b", "", {"d", "", "", ""}},
         Kind::resourceNameNotALabel,
         {}},
        {"resource too long",
         {"k", std::string(64, 'r'), "", {"d", "", "", ""}},
         Kind::resourceNameNotALabel,
         {}},
        {"only blank deployments", {"k", "res", "", {" ", "\t", "", ""}}, Kind::deployNames, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const AzureOpenAISetting setting = readAzureFields(c.fields);
            EXPECT_FALSE(c.error);
            EXPECT_EQ(setting, c.stored);
        } catch (const SettingOpenAPIKeyError& error) {
            ASSERT_TRUE(c.error);
            EXPECT_EQ(error.kind(), *c.error);
        }
    }
}

TEST(KeyPaneFieldsTest, TheResourceNameCheckHasAMessageOfItsOwn) {
    using Kind = SettingOpenAPIKeyError::Kind;
    EXPECT_EQ(SettingOpenAPIKeyError(Kind::resourceNameNotALabel).message(),
              LocalizedText::resourceNameInvalid.value());
    // A malformed name must not be reported with the message for a blank one.
    EXPECT_NE(SettingOpenAPIKeyError(Kind::resourceNameNotALabel).message(),
              SettingOpenAPIKeyError(Kind::resourceName).message());
}

TEST(KeyPaneFieldsTest, StoredAzureSettingFillsTheFieldsItCameFrom) {
    // other-model has no field in the pane, so it is lost on the way through: only gpt-4, in the
    // third field, is there when the fields are read back.
    const AzureOpenAISetting setting{"k", "res", "v", {{"gpt-4", "d4"}, {"other-model", "x"}}};
    const AzureFields fields = azureFieldsOf(setting);
    EXPECT_EQ(fields.deployments, (std::array<std::string, 4>{"", "", "d4", ""}));
    EXPECT_EQ(readAzureFields(fields), (AzureOpenAISetting{"k", "res", "v", {{"gpt-4", "d4"}}}));
}

}  // namespace
}  // namespace morlane
