/*
 * Database work runs on the store thread, the backend request runs as a task, and their results
 * reach the view model through callbacks posted to the main thread. loadChatIcons publishes the
 * stored list and then calls fetchRemote, whose answer goes to applyRemote to be saved and
 * published in turn. The model is held weakly on the way, so each callback looks it up anew and
 * stops when it is gone. finishIconUpload is a shorter path of its own that appends one icon.
 */
#include "hosted-backend/TabIconLoading.h"

#include <utility>

#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatError.h"
#include "engine/ChatStore.h"
#include "foundation/Task.h"
#include "foundation/Toaster.h"
#include "hosted-backend/BackendService.h"
#include "platform/Console.h"
#include "store/Databasable.h"

namespace morlane {

namespace {

// What the store thread hands back: the icons and, after a list was saved,
// the assistants read again.
struct Stored {
    std::vector<MorlaneIcon> icons;
    // Stays empty in the first read, which fetches icons only.
    std::vector<ChatAssistant> assistants;
};

}  // namespace

TabIconLoading::TabIconLoading(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), relay_(dependencies_.scheduler) {}

// Runs before the members go, so the relay is closed while the store thread may still be finishing
// a job that publishes; relay_ itself outlives that thread.
TabIconLoading::~TabIconLoading() {
    relay_.close();
}

void TabIconLoading::loadChatIcons(ChatAssistantLibrary& model) {
    model.setIsLoadingChatIcons(true);
    std::weak_ptr<ChatAssistantLibrary> weak = model.weak_from_this();
    auto publish = onMain([this, weak](std::shared_ptr<Stored> stored) {
        auto model = weak.lock();
        if (!model) return;
        // Has to be read before the vector is moved from on the next line.
        const bool any = !stored->icons.empty();
        model->setChatIcons(std::move(stored->icons));
        // The stored icons show while the backend is asked.
        if (any) model->setIsLoadingChatIcons(false);
        // Started only once the stored icons are set, so the older local list can't overwrite the
        // backend's answer.
        fetchRemote(weak);
    });
    storeThread_.run([database = dependencies_.database, publish]() mutable {
        auto stored = std::make_shared<Stored>();
        stored->icons =
            Databasable<MorlaneIcon>::fetchAll(*database, OrderTerm{.column = "created"});
        publish(stored);
    });
}

void TabIconLoading::fetchRemote(const std::weak_ptr<ChatAssistantLibrary>& model) {
    // A copy for the task's closure, which then shares ownership of the service instead of
    // reaching it through this object.
    std::shared_ptr<BackendService> backend = dependencies_.backend;
    auto completion = onMain([this, model](std::shared_ptr<Result<Icons>> answer) {
        applyRemote(model, std::move(*answer));
    });
    // Both roads end in the same completion, exactly once.
    auto deliver = [completion](Result<Icons> answer) mutable {
        completion(std::make_shared<Result<Icons>>(std::move(answer)));
    };
    runTask(
        dependencies_.scheduler,
        [backend, deliver](const Task&, TaskCompletion done) {
            backend->fetchIcons(deliver, std::move(done));
        },
        [deliver](std::exception_ptr error) {
            BackendService::reportIconFetchFailure(error, deliver);
        });
}

void TabIconLoading::applyRemote(const std::weak_ptr<ChatAssistantLibrary>& weak,
                                 Result<Icons> answer) {
    auto model = weak.lock();
    if (!model) return;
    if (!answer.isSuccess()) {
        consoleLine(std::string(fetchFailedPrefix) + textDescription(answer.error()));
        // Nothing to show instead: the user hears why the list is empty.
        if (model->chatIcons().value().empty()) dependencies_.toaster.showError(answer.error());
        model->setIsLoadingChatIcons(false);
        return;
    }
    auto publish = onMain([weak](std::shared_ptr<Stored> stored) {
        auto model = weak.lock();
        if (!model) return;
        model->setChatIcons(std::move(stored->icons));
        model->setAssistants(std::move(stored->assistants));
        model->setIsLoadingChatIcons(false);
    });
    // The store is captured by reference and must outlive the job, while the database is shared
    // with it.
    storeThread_.run([database = dependencies_.database, &store = dependencies_.store,
                      icons = std::make_shared<Icons>(std::move(answer).value()),
                      publish]() mutable {
        // A failed save is written to the console by the store; the list
        // still shows.
        Databasable<MorlaneIcon>::saveAll(*database, *icons, SaveDatabaseConfiguration::standard);
        auto stored = std::make_shared<Stored>();
        // Moved only now that saveAll has read the list.
        stored->icons = std::move(*icons);
        // Read after the save, so the assistants come with the icons just written.
        stored->assistants = store.fetchAllAssistants();
        publish(stored);
    });
}

void TabIconLoading::finishIconUpload(ChatAssistantLibrary& model, Result<MorlaneIcon> uploaded,
                                      UploadCompletion completion) {
    auto finish = onMain([this, weak = model.weak_from_this(),
                          completion](std::shared_ptr<Result<MorlaneIcon>> result) {
        auto model = weak.lock();
        // With the model gone, the icon is not saved and the completion is not called.
        if (!model) return;
        if (result->isSuccess()) {
            const MorlaneIcon& icon = result->value();
            // The job captures its own copy of the icon, as it may run after the result has been
            // released.
            storeThread_.run([database = dependencies_.database, icon] {
                Databasable<MorlaneIcon>::save(*database, icon);
            });
            auto icons = model->chatIcons().value();
            icons.push_back(icon);
            model->setChatIcons(std::move(icons));
            if (completion) completion(nullptr);
        } else if (completion) {
            completion(result->error());
        }
        // Lowered last, so the completion still runs with the flag raised.
        model->setIsUploadLoadingChatIcons(false);
    });
    finish(std::make_shared<Result<MorlaneIcon>>(std::move(uploaded)));
}

}  // namespace morlane
