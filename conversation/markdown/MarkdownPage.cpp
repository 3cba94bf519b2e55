/*
 * Puts the engine's navigation requests to a NavigationPolicy and turns its decision into the yes
 * or no the engine expects. The page's address and the requested one are both written fully
 * encoded, so the policy sees them in the same form. A link meant for the desktop is handed to a
 * callback, and the page itself still stays put.
 */
#include "conversation/markdown/MarkdownPage.h"

#include <QColor>

namespace morlane {

namespace {

NavigationKind kindOf(QWebEnginePage::NavigationType type) {
    switch (type) {
        case QWebEnginePage::NavigationTypeLinkClicked:
            return NavigationKind::linkClicked;
        case QWebEnginePage::NavigationTypeTyped:
            return NavigationKind::typed;
        case QWebEnginePage::NavigationTypeFormSubmitted:
            return NavigationKind::formSubmitted;
        case QWebEnginePage::NavigationTypeBackForward:
            return NavigationKind::backForward;
        case QWebEnginePage::NavigationTypeReload:
            return NavigationKind::reload;
        case QWebEnginePage::NavigationTypeRedirect:
            return NavigationKind::redirect;
        default:
            return NavigationKind::other;
    }
}

}  // namespace

MarkdownPage::MarkdownPage(QWebEngineProfile& profile, const QUrl& pageUrl, QObject* parent)
    : QWebEnginePage(&profile, parent),
      policy_(pageUrl.toString(QUrl::FullyEncoded).toStdString()) {
    setBackgroundColor(QColor(Qt::transparent));
}

bool MarkdownPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    const std::string text = url.toString(QUrl::FullyEncoded).toStdString();
    switch (policy_.decide(text, kindOf(type), isMainFrame)) {
        case NavigationDecision::accept:
            return true;
        case NavigationDecision::openExternally:
            // Without a callback the link is dropped. The text is already encoded, so fromEncoded
            // keeps its percent escapes as they are.
            if (openUrl)
                openUrl(QUrl::fromEncoded(
                    QByteArray::fromStdString(NavigationPolicy::externalUrl(text))));
            return false;
        case NavigationDecision::refuse:
            return false;
    }
    return false;
}

QWebEnginePage* MarkdownPage::createWindow(WebWindowType) {
    // Null tells the engine that no window was made, so a link asking for a new one opens nothing.
    return nullptr;
}

}  // namespace morlane
