/*
 * Fixes the values callers and stored data rely on: the default AI sources, the built-in server's
 * settings and the text forms of its server choices. The source tests check which configuration a
 * source carries and that its timeout is read from there. The server tests run the same names
 * through display, parsing and JSON, where just the exact raw value may be read back.
 */
#include <gtest/gtest.h>

#include "ai-client/AISource.h"
#include "ai-client/BuildInServer.h"
#include "platform/InMemoryDefaults.h"

namespace morlane {
namespace {

TEST(AISourceTest, DefaultSourceOfEachIdentifier) {
    const auto openai = AISource::defaultSource("openai");
    // An ASSERT, because std::get below would throw if another configuration were held.
    ASSERT_TRUE(std::holds_alternative<OpenAIConfiguration>(openai.configuration));
    EXPECT_EQ(std::get<OpenAIConfiguration>(openai.configuration),
              (OpenAIConfiguration{.token = "",
                                   .organizationIdentifier = std::nullopt,
                                   .host = "api.openai.com",
                                   .timeoutInterval = 60}));

    const auto azure = AISource::defaultSource("azure");
    ASSERT_TRUE(std::holds_alternative<AzureOpenAIConfiguration>(azure.configuration));
    EXPECT_EQ(std::get<AzureOpenAIConfiguration>(azure.configuration),
              (AzureOpenAIConfiguration{"", "", "", "", 60}));

    // Host and key come from the settings passed in, while the timeout and the server choice are
    // filled in by defaultSource.
    const auto buildIn =
        AISource::defaultSource("buildIn", {.host = "ai.example.test", .publicKey = "PEM"});
    ASSERT_TRUE(std::holds_alternative<BuildInAIConfiguration>(buildIn.configuration));
    EXPECT_EQ(std::get<BuildInAIConfiguration>(buildIn.configuration),
              (BuildInAIConfiguration{.host = "ai.example.test",
                                      .timeoutInterval = 60,
                                      .server = BuildInServer::default_,
                                      .publicKey = "PEM"}));
    EXPECT_EQ(buildIn.timeoutInterval(), 60);
}

TEST(AISourceTest, BuiltInServerSettingsComeFromTheDefaults) {
    InMemoryDefaults defaults;
    EXPECT_EQ(BuildInServerSettings::read(defaults), BuildInServerSettings{});
    defaults.set(BuildInServerSettings::hostKey(), std::string("ai.example.test"));
    defaults.set(BuildInServerSettings::publicKeyKey(), std::string("PEM"));
    // The names are spelled out because the round trip alone would still pass if a key function
    // changed, though values stored under the old name would be lost.
    EXPECT_TRUE(defaults.contains("com.veldarine.gpt.buildInServerHost"));
    EXPECT_TRUE(defaults.contains("com.veldarine.gpt.buildInServerPublicKey"));
    EXPECT_EQ(BuildInServerSettings::read(defaults),
              (BuildInServerSettings{.host = "ai.example.test", .publicKey = "PEM"}));
}

// EXPECT_DEATH runs the call in a child process and looks for the message in its error output, so
// the test program itself goes on.
TEST(AISourceDeathTest, UnknownIdentifierStopsTheProgram) {
    // Identifiers are compared exactly: letter case and spaces count.
    for (const char* identifier : {"OpenAI", "buildin", " azure", "azure ", ""})
        EXPECT_DEATH(AISource::defaultSource(identifier), "不应该调用") << identifier;
}

TEST(AISourceTest, TimeoutComesFromTheCarriedConfiguration) {
    // Three different values, none of them the default 60, show that each source reads its own
    // configuration; 12.5 also shows that fractions are kept.
    EXPECT_EQ(AISource::openai({.timeoutInterval = 12.5}).timeoutInterval(), 12.5);
    EXPECT_EQ(AISource::azure({.timeoutInterval = 7}).timeoutInterval(), 7);
    EXPECT_EQ(AISource::buildIn({.timeoutInterval = 90}).timeoutInterval(), 90);
}

TEST(BuildInServerTest, RawValuesDisplayNamesAndOrder) {
    struct Case {
        BuildInServer server;
        std::string_view raw;
        std::string_view display;
    };
    const Case cases[] = {{BuildInServer::default_, "default", "Default"},
                          {BuildInServer::azure_us, "azure_us", "Microsoft-US"},
                          {BuildInServer::azure_ja, "azure_ja", "Microsoft-Ja"},
                          {BuildInServer::openai, "openai", "Open AI"}};
    // Asserted before the loop, which indexes allBuildInServers by the table's length. A server
    // added to the list but not to the table fails here.
    ASSERT_EQ(allBuildInServers.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(allBuildInServers[i], cases[i].server);
        EXPECT_EQ(rawValue(cases[i].server), cases[i].raw);
        EXPECT_EQ(displayName(cases[i].server), cases[i].display);
        EXPECT_EQ(buildInServer(cases[i].raw), cases[i].server);
    }
}

TEST(BuildInServerTest, ConstructionFromTextIsExact) {
    // Display names are refused as well: "Microsoft-Ja" is shown for azure_ja but is not its raw
    // value.
    for (std::string_view text :
         {"Microsoft-Ja", "Default", " azure_ja", "azure_ja ", "azure-ja", "AZURE_JA", ""})
        EXPECT_EQ(buildInServer(text), std::nullopt) << text;
    EXPECT_EQ(buildInServer("azure_ja"), BuildInServer::azure_ja);
}

TEST(BuildInServerTest, JsonFormIsTheRawValue) {
    EXPECT_EQ(encodeJSON(std::vector{BuildInServer::default_, BuildInServer::azure_us}),
              R"(["default","azure_us"])");
    EXPECT_EQ(decodeJSON<BuildInServer>(R"("openai")"), BuildInServer::openai);
    // This is valid JSON holding the display name, not the raw value "openai". Decoding throws,
    // where buildInServer gives none.
    EXPECT_THROW(decodeJSON<BuildInServer>(R"("Open AI")"), DecodingError);
}

}  // namespace
}  // namespace morlane
