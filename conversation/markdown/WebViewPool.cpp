#include "conversation/markdown/WebViewPool.h"

#include <QThread>
#include <QWebEngineProfile>

#include "conversation/markdown/MarkdownWebView.h"

namespace morlane {

WebViewPool::WebViewPool(Scheduler& scheduler, std::size_t freeLimit, QObject* parent)
    : QObject(parent), scheduler_(scheduler), book_(freeLimit) {}

// Pages must go before their profile: every view the pool knows is deleted
// here, lent or free.
WebViewPool::~WebViewPool() {
    auto views = std::move(views_);
    for (auto& [key, view] : views) delete view.data();
}

QWebEngineProfile& WebViewPool::profile() {
    if (!profile_) profile_ = new QWebEngineProfile(this);
    return *profile_;
}

MarkdownWebView* WebViewPool::makeView() {
    ++made_;
    return factory_ ? factory_() : new MarkdownWebView(profile(), scheduler_);
}

MarkdownWebView* WebViewPool::dequeueWebView(QObject* holder) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!holder) return makeView();
    collectDetachedWebViews();
    MarkdownWebView* view = static_cast<MarkdownWebView*>(book_.takeFree());
    if (!view) {
        view = makeView();
        book_.addInUse(*view);
        views_[view] = view;
        // A view deleted from outside (with a cell that did not give it back)
        // leaves the books.
        connect(view, &QObject::destroyed, this, [this, key = static_cast<PooledView*>(view)] {
            book_.forget(key);
            views_.erase(key);
        });
    }
    view->setHolderObject(holder);
    return view;
}

void WebViewPool::collectDetachedWebViews() {
    Q_ASSERT(QThread::currentThread() == thread());
    for (PooledView* surplus : book_.collectDetached()) {
        auto found = views_.find(surplus);
        if (found == views_.end()) continue;
        QPointer<MarkdownWebView> view = found->second;
        views_.erase(found);
        delete view.data();
    }
}

}  // namespace morlane
