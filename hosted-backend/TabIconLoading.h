#pragma once

#include <memory>
#include <vector>

#include "engine/ChatIconLoading.h"
#include "platform/BackgroundQueue.h"
#include "platform/MainThreadRelay.h"

namespace morlane {

class AppDatabase;
class BackendService;
class ChatStore;
class Scheduler;
class Toaster;

// The view model's tab icons: the list from the local table at once, then
// the hosted backend's shared list, which is kept locally; and the result of
// an upload. Reads and writes of the store run on a thread of its own, one
// at a time and in the order asked; the main thread only publishes. An
// answer for a view model that has gone changes nothing.
class TabIconLoading final : public ChatIconLoading {
public:
    struct Dependencies {
        Scheduler& scheduler;
        std::shared_ptr<BackendService> backend;
        std::shared_ptr<AppDatabase> database;
        ChatStore& store;  // reads the assistants with their icons
        Toaster& toaster;
    };

    // The console line of a list that could not be fetched, before the error.
    static constexpr std::string_view fetchFailedPrefix = "请求图标失败:";

    explicit TabIconLoading(Dependencies dependencies);
    ~TabIconLoading() override;
    TabIconLoading(const TabIconLoading&) = delete;
    TabIconLoading& operator=(const TabIconLoading&) = delete;

    // Raises `isLoadingChatIcons`, reads the stored icons (oldest first) and
    // publishes them, lowering the flag when there are some; then asks the
    // backend. Its list replaces `chatIcons` in the backend's order, is
    // saved (update or insert, nothing deleted) and the assistants are read
    // again. A failure writes one console line and keeps the stored icons;
    // with none stored it is also shown as an error toast. The flag is
    // lowered once the backend has answered.
    void loadChatIcons(ChatAssistantLibrary& model) override;

    // On the main thread, later: a new icon is saved (not waited for) and
    // appended to `chatIcons`, and the completion gets null; a failure goes
    // to the completion as it is. Either way `isUploadLoadingChatIcons` is
    // lowered.
    void finishIconUpload(ChatAssistantLibrary& model, Result<MorlaneIcon> uploaded,
                          UploadCompletion completion) override;

private:
    using Icons = std::vector<MorlaneIcon>;
    void fetchRemote(const std::weak_ptr<ChatAssistantLibrary>& model);
    void applyRemote(const std::weak_ptr<ChatAssistantLibrary>& model, Result<Icons> answer);

    // Work posted to the main thread before this object went must not run:
    // each piece checks this first.
    template <class Work>
    auto onMain(Work work) {
        return relay_.relay(
            [alive = std::weak_ptr<bool>(alive_), work = std::move(work)](auto&&... args) mutable {
                if (alive.lock()) work(std::forward<decltype(args)>(args)...);
            });
    }

    Dependencies dependencies_;
    MainThreadRelay relay_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last: its jobs end (and are dropped) before the rest goes.
    BackgroundQueue storeThread_{1};
};

}  // namespace morlane
