#pragma once

#include <QObject>
#include <QPointer>
#include <cstddef>
#include <functional>
#include <map>

#include "conversation/core/ViewPoolBook.h"
#include "engine/ChatIconLoading.h"

class QWebEngineProfile;

namespace morlane {

class MarkdownWebView;
class Scheduler;

// Every reply view the program has made, lent to message cells and taken
// back once their cell has gone, so a new cell renders in a page that is
// already loaded. Built once by the application and passed down; main
// thread only. Its views share one off-the-record profile: nothing of a
// reply page is written to disk. The profile, and with it the web engine's
// processes, is made with the first view: a program showing no reply
// starts and idles without the engine.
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
    MarkdownWebView* dequeueWebView(QObject* holder);

    // Views whose holder has gone are reset and become free; free views past
    // the cap are deleted.
    void collectDetachedWebViews() override;

    // The views' profile; made on first use.
    QWebEngineProfile& profile();
    bool hasStartedEngine() const { return profile_ != nullptr; }
    std::size_t inUseCount() const { return book_.inUseCount(); }
    std::size_t freeCount() const { return book_.freeCount(); }
    std::size_t madeCount() const { return made_; }

    // How views are made; tests wrap it to watch them.
    void setViewFactory(std::function<MarkdownWebView*()> factory) {
        factory_ = std::move(factory);
    }

private:
    MarkdownWebView* makeView();
    void forget(MarkdownWebView* view);

    Scheduler& scheduler_;
    QWebEngineProfile* profile_ = nullptr;
    ViewPoolBook book_;
    std::map<PooledView*, QPointer<MarkdownWebView>> views_;
    std::function<MarkdownWebView*()> factory_;
    std::size_t made_ = 0;
};

}  // namespace morlane
