#pragma once

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatClientFactory.h"
#include "engine/ChatFileTransfers.h"
#include "engine/ChatIconLoading.h"
#include "engine/ChatReplies.h"
#include "engine/ChatStore.h"
#include "engine/ChatTabs.h"
#include "engine/ChatViewModel.h"
#include "engine/TokenCounter.h"
#include "platform/InMemoryDefaults.h"
#include "platform/InMemorySecretStore.h"
#include "platform/NotificationCenter.h"
#include "store/AppDatabase.h"
#include "tests/ai-client/ClientTestSupport.h"
#include "tests/store/StoreDoubles.h"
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
    void loadChatIcons(ChatAssistantLibrary&) override { ++loads; }
    void finishIconUpload(ChatAssistantLibrary&, Result<MorlaneIcon>, UploadCompletion) override {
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

// What the engine harness stands on, made first and let go of last: the
// scheduler of the main thread (it outlives the transport, whose last
// transfers may end as the harness goes), a temporary folder for the
// database and a loopback HTTPS server with the transport that reaches it.
// Another ground gives the same three: `scheduler`, `databaseFolder()` and
// `aiSession()`.
template <class MainScheduler>
struct LoopbackGround {
    const std::filesystem::path& databaseFolder() const { return temp.path(); }
    std::shared_ptr<URLSessionProtocol> aiSession() const { return loopback.session; }

    MainScheduler scheduler;
    TempDir temp;
    SecureLoopback loopback;
};

// The chat engine over one set of collaborators: a database file in the
// ground's folder, in-memory settings and keychain, a recording toaster,
// word-counting tokens, clients of the ground's AI server, and the scheduler
// the test runs the main thread with. Each test reaches the ones it uses by
// name and puts its own in place of a default only where it needs to
// (`Using`), so no test writes out the whole list.
template <class Ground = LoopbackGround<PumpedScheduler>>
class EngineHarness : public Ground {
public:
    // Collaborators a test puts in place of the harness's own; none: the
    // harness's. Icon loading and the web-view pool are off unless given.
    struct Using {
        Scheduler* scheduler = nullptr;
        Toaster* toaster = nullptr;
        ChatClientFactory* clients = nullptr;
        const TokenCounter* tokens = nullptr;
        ChatIconLoading* icons = nullptr;
        DetachedViewCollector* webViews = nullptr;
    };

    template <class... GroundArguments>
    explicit EngineHarness(GroundArguments&&... ground)
        : Ground(std::forward<GroundArguments>(ground)...) {}

    // Builds the view model (kept in `model`) over the collaborators.
    ChatViewModel& makeModel(Using use = {}) {
        model = ChatViewModel::make({.scheduler = use.scheduler ? *use.scheduler : scheduler,
                                     .defaults = defaults,
                                     .secrets = secrets,
                                     .notifications = notifications,
                                     .toaster = use.toaster ? *use.toaster : toaster,
                                     .store = store,
                                     .clients = use.clients ? *use.clients : clients,
                                     .tokens = use.tokens ? *use.tokens : tokens,
                                     .cloud = cloud,
                                     .icons = use.icons,
                                     .webViews = use.webViews});
        return *model;
    }

    using Ground::scheduler;

    std::shared_ptr<AppDatabase> db =
        AppDatabase::open(this->databaseFolder() / "gptv3.sqlite", SqliteFileVersion::v3);
    FixedBundleTexts bundle;
    RecordingCloudService cloudRecords;
    AppDatabaseChatStore store{db, bundle, cloudRecords};
    InMemoryDefaults defaults;
    InMemorySecretStore secrets;
    NotificationCenter notifications{scheduler};
    RecordingToaster toaster;
    SessionClientFactory clients{this->aiSession()};
    WordTokenCounter tokens;
    CloudEventBus cloud{scheduler};
    RecordingIcons icons;
    RecordingWebViews webViews;
    std::shared_ptr<ChatViewModel> model;
};

}  // namespace morlane::test
