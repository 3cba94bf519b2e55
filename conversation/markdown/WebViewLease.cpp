/*
 * Borrows a view from the pool and, unless something deleted it meanwhile, hides and unparents it
 * on destruction.
 */
#include "conversation/markdown/WebViewLease.h"

#include "conversation/markdown/MarkdownView.h"
#include "conversation/markdown/WebViewPool.h"

namespace morlane {

WebViewLease::WebViewLease(WebViewPool& pool, QObject& holder)
    : view_(pool.dequeueWebView(&holder)) {}

WebViewLease::~WebViewLease() {
    if (!view_) return;
    view_->hide();
    view_->setParent(nullptr);
}

}  // namespace morlane
