#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai-client/CurlURLSession.h"
#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatError.h"
#include "hosted-backend/BackendService.h"
#include "hosted-backend/HostedBackendSettings.h"
#include "hosted-backend/MorlaneIconCoding.h"
#include "hosted-backend/TabIconLoading.h"
#include "library/LibraryServices.h"
#include "shell/core/AppStore.h"
#include "store/BundleTexts.h"
#include "store/Databasable.h"
#include "tests/engine/FileTransferFixture.h"
#include "tests/support/FakeHostedBackend.h"
#include "ui-kit/Alert.h"
#include "ui-kit/toast/Toast.h"

namespace morlane::test {

// Answers every alert with a chosen button, one turn later, and keeps what
// it was asked.
class AnsweringAlerts final : public AlertPresenter {
public:
    void present(const AlertConfiguation& configuation, QWidget*, Answered answered) override {
        asked.push_back(configuation.message);
        const auto& buttons = configuation.buttons;
        std::optional<std::size_t> pressed;
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i] == answer) pressed = i;
        QMetaObject::invokeMethod(
            qApp,
            [answered, pressed] {
                answered({pressed, std::nullopt});
            },
            Qt::QueuedConnection);
    }
    AlertButton answer = AlertButton::cancel;
    std::vector<std::string> asked;
};

// A real chat engine with its assistant operations on the loopback AI
// service, the shared tab icons through the fake hosted backend, and an
// application-state store for the views. Engine work runs on pumped virtual
// time, the views on the event loop: `settle` and `pumpUntil` run both.
class LibraryFixture : public FileTransferFixture {
protected:
    LibraryFixture() {
        defaults.set(HostedBackendSettings::addressKey(), fakeBackend.address());
        defaults.set(HostedBackendSettings::publicKeyKey(), fakeBackend.publicKey());
        EXPECT_TRUE(succeeded(store.saveDefaultAssistant()));
        backend = BackendService::make({.scheduler = scheduler,
                                        .defaults = defaults,
                                        .secrets = secrets,
                                        .transport = std::make_shared<CurlURLSession>(),
                                        .requestTimeout = 20});
        tabIcons =
            std::make_unique<TabIconLoading>(TabIconLoading::Dependencies{.scheduler = scheduler,
                                                                          .backend = backend,
                                                                          .database = db,
                                                                          .store = store,
                                                                          .toaster = toast});
        makeModel({.toaster = &toast,
                   .clients = &watchedClients,
                   .icons = tabIcons.get(),
                   .webViews = &webViews});
        appStore = std::make_unique<AppStore>([this] { return model; });
        listsWatch = model->library()->assistants().subscribe(
            [this](const std::vector<ChatAssistant>&) { ++assistantLists; });
    }
    ~LibraryFixture() override {
        settle();
        listsWatch = {};
        appStore.reset();
        // The view model goes before the toast and icon loading it was given.
        model.reset();
        settle();
    }

    LibraryServices services() {
        return {.store = *appStore,
                .scheduler = scheduler,
                .toast = toast,
                .bundle = bundle,
                .images = nullptr,
                .openPanel = nullptr,
                .alerts = &alerts,
                .backend = backend,
                .chips = {}};
    }

    // Runs engine work and the event loop until both are quiet.
    void settle() {
        for (int round = 0; round < 5; ++round) {
            scheduler.manual.runPending();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Runs both until `done` holds, bounded in real time.
    [[nodiscard]] bool pumpUntil(const std::function<bool()>& done) {
        return scheduler.pumpTurningUntil(done, [this] { settle(); });
    }

    // Icons as the hosted backend lists them.
    static MorlaneIcon icon(const std::string& id, const std::string& url = {}) {
        MorlaneIcon i;
        i.id = id;
        i.name = "icon " + id;
        i.url = url.empty() ? "https://cdn.example/" + id + ".png" : url;
        return i;
    }

    // Icons as the hosted backend lists them and this file stores them.
    void offerIcons(const std::vector<MorlaneIcon>& icons) {
        Databasable<MorlaneIcon>::saveAll(*db, icons, SaveDatabaseConfiguration::standard);
        for (const auto& i : icons) fakeBackend.addRow(toJson(i));
    }

    // Runs `makeViews` (whose views each ask for the tab icons) and waits
    // until `loads` icon loads have published their lists: a load that
    // answers late would otherwise replace what a test set up meanwhile.
    template <class MakeViews>
    void afterIconLoads(int loads, MakeViews makeViews) {
        const int before = assistantLists;
        makeViews();
        ASSERT_TRUE(pumpUntil([&] {
            return assistantLists >= before + loads &&
                   !model->library()->isLoadingChatIcons().value();
        }));
    }

    // A file of the given bytes in the test's folder.
    std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
        const auto path = temp / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    void storeListed(const ChatAssistant& assistant) {
        ASSERT_TRUE(succeeded(store.saveAssistantWithFiles(assistant)));
        model->library()->setAssistants(store.fetchAllAssistants());
    }

    std::size_t requests(const std::string& method, const std::string& path) {
        std::size_t n = 0;
        for (const auto& r : server.requests()) n += r.method == method && r.path == path;
        return n;
    }

    FakeHostedBackend fakeBackend;
    Toast toast{scheduler, toastWording};
    AnsweringAlerts alerts;
    std::shared_ptr<BackendService> backend;
    std::unique_ptr<TabIconLoading> tabIcons;
    std::unique_ptr<AppStore> appStore;
    // How often the engine published its assistants: each icon load ends so.
    int assistantLists = 0;
    Cancellable listsWatch;
};

}  // namespace morlane::test
