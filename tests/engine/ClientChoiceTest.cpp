#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "ai-client/BuildInServerSettings.h"
#include "engine/ChatDefaultsKeys.h"
#include "ui-kit/core/LocalizedText.h"

namespace morlane {
namespace {

using test::EngineFixture;

class ClientChoiceTest : public EngineFixture {
protected:
    std::vector<std::string> toastTitles() const {
        std::vector<std::string> titles;
        for (const auto& toast : toaster.toasts) {
            EXPECT_EQ(toast.kind, Toaster::Kind::info);
            EXPECT_EQ(toast.duration, 3);
            titles.push_back(toast.title);
        }
        return titles;
    }
};

TEST_F(ClientChoiceTest, ThePublicAPIClientFollowsTheStoredKeyAndHost) {
    struct Case {
        const char* name;
        std::optional<std::string> key;
        std::optional<std::string> host;
        std::string expectedToken;
        std::string expectedHost;
        bool toast;
    };
    const std::vector<Case> cases = {
        {"key and host", "sk-1", "proxy.example:8443", "sk-1", "proxy.example:8443", false},
        {"host kept as stored", "sk-1", " proxy.example ", "sk-1", " proxy.example ", false},
        {"no host", "sk-1", std::nullopt, "sk-1", "api.openai.com", false},
        {"blank host", "sk-1", "   ", "sk-1", "api.openai.com", false},
        {"line breaks only", "sk-1", "\n\t\n", "sk-1", "api.openai.com", false},
        {"no key", std::nullopt, "proxy.example", "", "api.openai.com", true},
        {"empty key", "", "proxy.example", "", "api.openai.com", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toaster.toasts.clear();
        secrets.setText("AiSource_v2", "openai");
        secrets.setText("OpenAIKey", c.key);
        secrets.setText("OpenAIHost", c.host);
        auto& vm = start();
        EXPECT_EQ(vm.aiSource.value(), "openai");
        ASSERT_NE(vm.openAI, nullptr);
        EXPECT_EQ(vm.openAIClient, vm.openAI);
        EXPECT_EQ(vm.openAI->configuration(),
                  (OpenAI::Configuration{.token = c.expectedToken,
                                         .organizationIdentifier = std::nullopt,
                                         .host = c.expectedHost,
                                         .timeoutInterval = 60}));
        EXPECT_EQ(vm.buildInAI, nullptr);
        EXPECT_EQ(toastTitles(), c.toast
                                     ? std::vector<std::string>{LocalizedText::openaiSettingTips}
                                     : std::vector<std::string>{});
        model.reset();
    }
}

TEST_F(ClientChoiceTest, AnyOtherChoiceGivesTheBuiltInServer) {
    defaults.set(BuildInServerSettings::hostKey(), std::string("builtin.example"));
    defaults.set(BuildInServerSettings::publicKeyKey(), std::string("PEM"));
    defaults.set(ChatDefaultsKeys::server(), std::string("azure_us"));
    for (const std::optional<std::string>& stored :
         std::vector<std::optional<std::string>>{std::nullopt, "buildIn", "OpenAI", "", "cloud"}) {
        SCOPED_TRACE(stored.value_or("(absent)"));
        secrets.setText("AiSource_v2", stored);
        auto& vm = start();
        // The stored text shows even when it names no back end.
        EXPECT_EQ(vm.aiSource.value(), stored.value_or("buildIn"));
        ASSERT_NE(vm.buildInAI, nullptr);
        EXPECT_EQ(vm.openAIClient, vm.buildInAI);
        EXPECT_EQ(vm.buildInAI->configuration(),
                  (BuildInAI::Configuration{.host = "builtin.example",
                                            .timeoutInterval = 60,
                                            .server = BuildInServer::azure_us,
                                            .publicKey = "PEM"}));
        EXPECT_TRUE(toaster.toasts.empty());
        model.reset();
    }
}

TEST_F(ClientChoiceTest, ARebuildReplacesOnlyTheChosenClient) {
    useLoopbackOpenAI();
    auto& vm = start();
    const auto firstOpenAI = vm.openAI;
    secrets.setText("AiSource_v2", "buildIn");
    notifications.post("NotificationAccountSettingChanges");
    EXPECT_EQ(vm.openAIClient, vm.buildInAI);
    EXPECT_EQ(vm.openAI, firstOpenAI);  // kept, unused

    secrets.setText("AiSource_v2", "openai");
    notifications.post("NotificationAccountSettingChanges");
    EXPECT_NE(vm.openAI, firstOpenAI);
    EXPECT_EQ(vm.openAIClient, vm.openAI);
}

TEST_F(ClientChoiceTest, AModelChangeOnTheBuiltInServerTouchesNoClient) {
    secrets.setText("AzureSetting",
                    std::string(R"({"apiKey":"k","resourceName":"r","apiVersion":"v",)"
                                R"("modelDeployNames":{"gpt-4":"d4"}})"));
    auto& vm = start();
    const auto client = vm.openAIClient;
    vm.selectModel.set("gpt-4");
    vm.selectModel.set("gpt-4o");
    EXPECT_EQ(vm.openAIClient, client);
    EXPECT_EQ(vm.azureAI, nullptr);
    EXPECT_TRUE(toaster.toasts.empty());
}

}  // namespace
}  // namespace morlane
