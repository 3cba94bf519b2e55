#pragma once

#include <QObject>
#include <QPointer>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "conversation/core/ViewPoolBook.h"
#include "conversation/core/WebEngineUser.h"
#include "engine/ChatIconLoading.h"

namespace morlane {

class MarkdownView;
class MarkdownViewMaker;
class Scheduler;

// Every reply view the program has made, lent to message cells and taken
// back once their cell has gone, so a new cell renders in a page that is
// already loaded. Built once by the application and passed down; main
// thread only. The web engine's library, and with it the engine's
// processes, is loaded with the first view: a program showing no reply
// starts and idles without the engine. When it cannot be loaded, or its
// sandbox cannot start for this user (root), replies show as plain text
// and the reason is reported once.
class WebViewPool final : public QObject, public DetachedViewCollector {
    Q_OBJECT
public:
    explicit WebViewPool(Scheduler& scheduler,
                         std::size_t freeLimit = ViewPoolBook::kDefaultFreeLimit,
                         QObject* parent = nullptr);
    ~WebViewPool() override;

    // A view for `holder`, free or new. Without a holder: a new view the
    // pool does not keep (the caller owns it, and must delete it before
    // the pool).
    MarkdownView* dequeueWebView(QObject* holder);

    // Views whose holder has gone are reset and become free; free views past
    // the cap are deleted.
    void collectDetachedWebViews() override;
    // As a collection, then free views past kSpareViews are deleted too.
    void releaseUnneededWebViews() override;

    // Free views kept once tabs have closed: the next tab's first reply
    // renders in a page already loaded, and no more pages stay loaded for
    // tabs that may never open.
    static constexpr std::size_t kSpareViews = 1;

    bool hasStartedEngine() const { return maker_ != nullptr; }
    std::size_t inUseCount() const { return book_.inUseCount(); }
    std::size_t freeCount() const { return book_.freeCount(); }
    std::size_t madeCount() const { return made_; }

    // How views are made; tests wrap it to watch them.
    void setViewFactory(std::function<MarkdownView*()> factory) { factory_ = std::move(factory); }

    // Told, once, why replies show as plain text: what to tell the user and
    // what went wrong in detail (a log line without it).
    using EngineFailureReport =
        std::function<void(const std::string& message, const std::string& detail)>;
    void setOnEngineFailure(EngineFailureReport report) { onEngineFailure_ = std::move(report); }

    // The user the engine would run for; this process's unless a test says.
    void setEngineUser(WebEngineUser user) { engineUser_ = user; }

private:
    MarkdownView* makeView();
    void destroy(const std::vector<PooledView*>& surplus);
    void loadEngine();
    void reportEngineFailure(const std::string& message, const std::string& detail);

    Scheduler& scheduler_;
    std::unique_ptr<MarkdownViewMaker> maker_;
    bool engineTried_ = false;
    ViewPoolBook book_;
    std::map<PooledView*, QPointer<MarkdownView>> views_;
    std::function<MarkdownView*()> factory_;
    EngineFailureReport onEngineFailure_;
    WebEngineUser engineUser_ = WebEngineUser::current();
    std::size_t made_ = 0;
};

}  // namespace morlane
