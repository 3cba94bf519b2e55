#pragma once

#include <QPointer>

namespace morlane {

class MarkdownView;
class WebViewPool;

// A message cell's hold on its reply view. The cell shows the view as its
// child, and Qt deletes children with their parent; the lease, a member of
// the cell, takes the view out of the cell as the cell is destroyed, before
// its children go, so the view survives for the pool to take back. A view
// goes back hidden: the next holder shows it where it places it.
class WebViewLease {
public:
    WebViewLease(WebViewPool& pool, QObject& holder);
    ~WebViewLease();
    WebViewLease(const WebViewLease&) = delete;
    WebViewLease& operator=(const WebViewLease&) = delete;

    MarkdownView* view() const { return view_.data(); }
    MarkdownView* operator->() const { return view_.data(); }

private:
    QPointer<MarkdownView> view_;
};

}  // namespace morlane
