#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ChatClientFactory.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatIconLoading.h"
#include "engine/ChatStore.h"
#include "engine/ChatViewModel.h"
#include "engine/TokenCounter.h"
#include "foundation/Toaster.h"
#include "platform/InMemoryDefaults.h"
#include "platform/InMemorySecretStore.h"
#include "platform/NotificationCenter.h"
#include "store/AppDatabase.h"
#include "store/Row.h"
#include "store/SaveResult.h"
#include "tests/ai-client/ClientTestSupport.h"
#include "tests/store/StoreDoubles.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/PumpedScheduler.h"
#include "tests/support/RecordingToaster.h"
#include "tests/support/TempDir.h"

namespace morlane::test {

// One token per blank-separated word, so tests can reason about counts;
// not ready until a test says so.
class WordTokenCounter final : public TokenCounter {
public:
    bool isReady() const override { return ready; }
    std::int64_t count(std::string_view text) const override {
        if (!ready) return 0;
        std::istringstream words{std::string(text)};
        std::int64_t n = 0;
        for (std::string word; words >> word;) ++n;
        return n;
    }
    bool ready = false;
};

class RecordingIcons final : public ChatIconLoading {
public:
    void loadChatIcons(ChatViewModel&) override { ++loads; }
    void finishIconUpload(ChatViewModel&, Result<MorlaneIcon>, UploadCompletion) override {
        ++uploadsFinished;
    }
    int uploadsFinished = 0;
    int loads = 0;
};

class RecordingWebViews final : public DetachedViewCollector {
public:
    void collectDetachedWebViews() override {}
    void releaseUnneededWebViews() override { ++releases; }
    int releases = 0;
};

// Where the public back end takes chat completions.
inline constexpr const char* chatPath = "/v1/chat/completions";

// A view model over a real database file in a temporary folder, in-memory
// settings and keychain, a loopback HTTPS server for the back end, and
// virtual time.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() { bundle.resources["icon-chatgpt.png"] = "file:///bundle/icon-chatgpt.png"; }

    ChatViewModel& start() {
        model = ChatViewModel::make({.scheduler = scheduler,
                                     .defaults = defaults,
                                     .secrets = secrets,
                                     .notifications = notifications,
                                     .toaster = toaster,
                                     .store = store,
                                     .clients = clients,
                                     .tokens = tokens,
                                     .cloud = cloud,
                                     .icons = &icons,
                                     .webViews = &webViews});
        return *model;
    }

    // The public-API back end, pointed at the loopback server.
    void useLoopbackOpenAI() {
        secrets.setText("AiSource_v2", "openai");
        secrets.setText("OpenAIKey", "sk-test");
        secrets.setText("OpenAIHost", loopback.server.hostAndPort());
    }

    // The public-API back end, a chosen model and the default assistant
    // stored, then the view model started: ready for a chat to be sent.
    void startReadyToChat() {
        useLoopbackOpenAI();
        defaults.set(ChatDefaultsKeys::selectedModel(), std::string("gpt-4"));
        ASSERT_TRUE(succeeded(store.saveDefaultAssistant()));
        start();
    }

    std::vector<Row> query(const std::string& sql) {
        return db->dbWriter().read([&](Connection& c) {
            auto statement = c.prepare(sql);
            return fetchRows(statement);
        });
    }
    std::int64_t count(const std::string& sql) {
        return std::get<std::int64_t>(query(sql).at(0).values().at(0));
    }
    void exec(const std::string& sql) {
        db->dbWriter().write([&](Connection& c) { c.execute(sql); });
    }

    PumpedScheduler scheduler;
    TempDir temp;
    std::shared_ptr<AppDatabase> db =
        AppDatabase::open(temp / "gptv3.sqlite", SqliteFileVersion::v3);
    FixedBundleTexts bundle;
    RecordingCloudService cloudRecords;
    AppDatabaseChatStore store{db, bundle, cloudRecords};
    InMemoryDefaults defaults;
    InMemorySecretStore secrets;
    NotificationCenter notifications{scheduler};
    RecordingToaster toaster;
    SecureLoopback loopback;
    SessionClientFactory clients{loopback.session};
    WordTokenCounter tokens;
    CloudEventBus cloud{scheduler};
    RecordingIcons icons;
    RecordingWebViews webViews;
    std::shared_ptr<ChatViewModel> model;
};

}  // namespace morlane::test
