#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "hosted-backend/HostedBackendError.h"
#include "hosted-backend/HostedBackendSettings.h"
#include "platform/InMemoryDefaults.h"

namespace morlane {
namespace {

using Kind = HostedBackendError::Kind;

// The validated address, or the kind of error.
struct Checked {
    std::optional<std::string> address;
    std::optional<Kind> error;
};

Checked check(const std::string& address, const std::string& key = "public-key") {
    try {
        return {HostedBackendSettings{address, key}.validated().address, std::nullopt};
    } catch (const HostedBackendError& e) {
        return {std::nullopt, e.kind()};
    }
}

TEST(HostedBackendSettings, TakesHttpsAnywhereAndHttpOnlyToThisComputer) {
    struct Case {
        std::string address;
        std::optional<std::string> expected;  // none: refused as an invalid address
    };
    const Case cases[] = {
        {"https://project.example.net", "https://project.example.net"},
        {"  https://project.example.net/  ", "https://project.example.net"},
        {"HTTPS://Project.Example.NET:8443/base//", "https://project.example.net:8443/base"},
        {"https://[2001:db8::1]:443", "https://[2001:db8::1]:443"},
        {"http://127.0.0.1:54321", "http://127.0.0.1:54321"},
        {"http://127.8.9.10", "http://127.8.9.10"},
        {"http://localhost:8080/api", "http://localhost:8080/api"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        // Plain http elsewhere would carry passwords and tokens in clear.
        {"http://project.example.net", std::nullopt},
        {"http://127.0.0.1.example.net", std::nullopt},
        {"http://128.0.0.1", std::nullopt},
        {"http://localhost.example.net", std::nullopt},
        {"ftp://project.example.net", std::nullopt},
        {"project.example.net", std::nullopt},
        {"https://", std::nullopt},
        {"https://user:secret@project.example.net", std::nullopt},
        {"https://project.example.net/?apikey=1", std::nullopt},
        {"https://project.example.net/#top", std::nullopt},
        {"https://project example.net", std::nullopt},
        {"https://project.example.net:0", std::nullopt},
        {"https://project.example.net:70000", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto checked = check(c.address);
        EXPECT_EQ(checked.address, c.expected) << c.address;
        if (!c.expected) {
            EXPECT_EQ(checked.error, Kind::invalidAddress) << c.address;
        }
    }
}

TEST(HostedBackendSettings, EmptyOrBlankSettingsAreNotConfiguredAndAKeyMustBeSendable) {
    EXPECT_EQ(check("").error, Kind::notConfigured);
    EXPECT_EQ(check(" \t ").error, Kind::notConfigured);
    EXPECT_EQ(check("https://project.example.net", "").error, Kind::notConfigured);
    EXPECT_EQ(check("https://project.example.net", "  \n").error, Kind::notConfigured);
    // A pasted key with a line break inside would write a header of its own.
    EXPECT_EQ(check("https://project.example.net", "abc\r\nX-Other: 1").error,
              Kind::invalidPublicKey);
    EXPECT_EQ(check("https://project.example.net", "key with blank").error, Kind::invalidPublicKey);
    const auto trimmed = HostedBackendSettings{"https://p.example.net", "  k.e.y \n"}.validated();
    EXPECT_EQ(trimmed.publicKey, "k.e.y");
}

TEST(HostedBackendSettings, FieldsAreStoredAsUsedBothBlankOrRefusedWithTheReason) {
    struct Case {
        std::string address;
        std::string key;
        std::optional<HostedBackendSettings> stored;
        std::optional<Kind> error;
    };
    const Case cases[] = {
        {" HTTPS://P.Example.NET/base/ ", " k.e.y\n",
         HostedBackendSettings{"https://p.example.net/base", "k.e.y"}, std::nullopt},
        {"http://[::1]:9000", "key", HostedBackendSettings{"http://[::1]:9000", "key"},
         std::nullopt},
        {"", " \t", HostedBackendSettings{}, std::nullopt},
        {" ", "key", std::nullopt, Kind::addressMissing},
        {"https://p.example.net", "", std::nullopt, Kind::publicKeyMissing},
        {"http://p.example.net", "key", std::nullopt, Kind::invalidAddress},
        {"https://p.example.net", "k e y", std::nullopt, Kind::invalidPublicKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + " / " + c.key);
        try {
            EXPECT_EQ(HostedBackendSettings::fromFields(c.address, c.key), c.stored);
            EXPECT_FALSE(c.error.has_value());
        } catch (const HostedBackendError& e) {
            EXPECT_EQ(e.kind(), c.error);
        }
    }
}

TEST(HostedBackendSettings, AreReadFromTheirDefaultsKeysAndEmptyUntilSet) {
    InMemoryDefaults defaults;
    EXPECT_EQ(HostedBackendSettings::read(defaults), HostedBackendSettings{});
    defaults.write("com.veldarine.gpt.hostedBackendAddress", std::string("https://p.example.net"));
    defaults.write("com.veldarine.gpt.hostedBackendPublicKey", std::string("pk"));
    EXPECT_EQ(HostedBackendSettings::read(defaults),
              (HostedBackendSettings{"https://p.example.net", "pk"}));
    try {
        HostedBackendSettings{}.validated();
        FAIL() << "empty settings were taken";
    } catch (const HostedBackendError& e) {
        EXPECT_NE(e.message().find("not configured"), std::string::npos) << e.message();
    }
}

}  // namespace
}  // namespace morlane
