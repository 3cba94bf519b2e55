#pragma once

#include <QWebEnginePage>
#include <functional>

#include "conversation/core/NavigationPolicy.h"

namespace morlane {

// The web page of a reply: it stays on its own page. Clicked web and mail
// links go to `openUrl`; every other navigation and every new window is
// refused.
class MarkdownPage final : public QWebEnginePage {
    Q_OBJECT
public:
    MarkdownPage(QWebEngineProfile& profile, const QUrl& pageUrl, QObject* parent = nullptr);

    std::function<void(const QUrl&)> openUrl;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    NavigationPolicy policy_;
};

}  // namespace morlane
