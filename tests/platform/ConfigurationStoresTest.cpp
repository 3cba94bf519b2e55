/*
 * Checks the in-memory settings and secret stores through the interface their callers use. A
 * settings key carries its full name, its type and its default, so a read has an answer even when
 * nothing usable is stored. A secret has no default, and its absence shows as an empty optional.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/InMemoryDefaults.h"
#include "platform/InMemorySecretStore.h"

namespace morlane {
namespace {

TEST(Defaults, KeysCarryTheApplicationPrefix) {
    EXPECT_EQ(defaultsKey("fontSize", 13).name, "com.veldarine.gpt.fontSize");
    // A string literal as default still makes a std::string key, so the key does not hold a bare
    // pointer.
    const DefaultsKey<std::string> server = defaultsKey("server", "default");
    EXPECT_EQ(server.defaultValue, "default");
}

TEST(Defaults, EmptyStoreYieldsDefaults) {
    InMemoryDefaults defaults;
    EXPECT_EQ(defaults.get(defaultsKey("fontSize", 13)), 13);
    EXPECT_EQ(defaults.get(defaultsKey("server", "default")), "default");
    EXPECT_FALSE(defaults.get(defaultsKey("pinWindow", false)));
}

TEST(Defaults, WrittenValuesReadBackTyped) {
    InMemoryDefaults defaults;
    const auto fontSize = defaultsKey("fontSize", 13);
    const auto pin = defaultsKey("pinWindow", false);
    const auto model = defaultsKey("chatGPTModel_v2", "openai/gpt-3.5-turbo");
    defaults.set(fontSize, 17);
    defaults.set(pin, true);
    defaults.set(model, std::string("openai/gpt-4"));
    EXPECT_EQ(defaults.get(fontSize), 17);
    EXPECT_TRUE(defaults.get(pin));
    EXPECT_EQ(defaults.get(model), "openai/gpt-4");
    EXPECT_TRUE(defaults.contains("com.veldarine.gpt.fontSize"));
    // Removal goes by the full prefixed name, as contains() does, and later reads give the key's
    // default again.
    defaults.remove(fontSize.name);
    EXPECT_EQ(defaults.get(fontSize), 13);
}

TEST(Defaults, UnusableStoredValuesFallBackToTheDefault) {
    InMemoryDefaults defaults;
    const auto fontSize = defaultsKey("fontSize", 13);
    // Text is not parsed into a number, true is not taken as 1, and an integer one above the
    // largest int is refused rather than wrapped.
    const Defaults::Value unusable[] = {
        Defaults::Value(std::string("17")),
        Defaults::Value(true),
        Defaults::Value(std::int64_t{std::numeric_limits<int>::max()} + 1),
    };
    for (const auto& value : unusable) {
        defaults.write(fontSize.name, value);
        EXPECT_EQ(defaults.get(fontSize), 13) << value.index();
    }
}

TEST(SecretStore, TextItemsRoundTripAndAbsentValueDeletes) {
    InMemorySecretStore store;
    EXPECT_FALSE(store.text("OpenAIKey").has_value());
    int completions = 0;
    // Adding ok counts only the completions that report success.
    store.setText("OpenAIKey", std::string("sk-test"), [&](bool ok) { completions += ok; });
    EXPECT_EQ(store.text("OpenAIKey"), "sk-test");
    store.setData("AzureSetting", toBytes("{\"apiKey\":\"k\"}"));
    EXPECT_EQ(store.data("AzureSetting"), toBytes("{\"apiKey\":\"k\"}"));
    // An absent value deletes the item, and that reports success too, which brings the count to 2.
    store.setText("OpenAIKey", std::nullopt, [&](bool ok) { completions += ok; });
    EXPECT_FALSE(store.text("OpenAIKey").has_value());
    EXPECT_EQ(completions, 2);
}

}  // namespace
}  // namespace morlane
