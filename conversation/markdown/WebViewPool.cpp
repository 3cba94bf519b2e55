#include "conversation/markdown/WebViewPool.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include "conversation/markdown/MarkdownView.h"
#include "conversation/markdown/PlainMarkdownView.h"
#include "conversation/markdown/WebEngineLibrary.h"
#include "foundation/LocalizedText.h"

namespace morlane {

WebViewPool::WebViewPool(Scheduler& scheduler, std::size_t freeLimit, QObject* parent)
    : QObject(parent), scheduler_(scheduler), book_(freeLimit) {}

// Pages must go before their maker (it owns their profile): every view the
// pool knows is deleted here, lent or free.
WebViewPool::~WebViewPool() {
    auto views = std::move(views_);
    for (auto& [key, view] : views) delete view.data();
}

void WebViewPool::loadEngine() {
    engineTried_ = true;
    // Checked before loading: once loaded, the engine would end the whole
    // program at the first reply rather than say anything.
    if (const auto refusal = webEngineRefusal(engineUser_)) {
        reportEngineFailure(*refusal, "its sandbox cannot start for the root user");
        return;
    }
    WebEngineLoad load =
        loadWebEngine(webEngineLibraryPaths(QCoreApplication::applicationDirPath().toStdString()));
    maker_ = std::move(load.maker);
    if (!maker_) reportEngineFailure(LocalizedText::webEngineMissing.value(), load.failure);
}

void WebViewPool::reportEngineFailure(const std::string& message, const std::string& detail) {
    if (onEngineFailure_)
        onEngineFailure_(message, detail);
    else
        qWarning("The web engine was not started (%s): replies show as plain text.",
                 detail.c_str());
}

MarkdownView* WebViewPool::makeView() {
    ++made_;
    if (factory_) return factory_();
    if (!engineTried_) loadEngine();
    if (maker_) return maker_->makeView(scheduler_);
    return new PlainMarkdownView;
}

MarkdownView* WebViewPool::dequeueWebView(QObject* holder) {
    Q_ASSERT(QThread::currentThread() == thread());
    if (!holder) return makeView();
    collectDetachedWebViews();
    MarkdownView* view = static_cast<MarkdownView*>(book_.takeFree());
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
    destroy(book_.collectDetached());
}

void WebViewPool::releaseUnneededWebViews() {
    collectDetachedWebViews();
    destroy(book_.releaseFreeBeyond(kSpareViews));
}

void WebViewPool::destroy(const std::vector<PooledView*>& surplus) {
    for (PooledView* gone : surplus) {
        auto found = views_.find(gone);
        if (found == views_.end()) continue;
        QPointer<MarkdownView> view = found->second;
        views_.erase(found);
        delete view.data();
    }
}

}  // namespace morlane
