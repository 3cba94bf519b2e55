/*
 * Builds the web chat widget entirely in its constructor: a profile stored on disk, its download
 * handler, and a stacked layout that shows either the page or a message label. The address setting
 * is read once there, so a changed setting takes effect only in a new controller.
 */
#include "conversation/webchat/ChatWebViewController.h"

#include <QLabel>
#include <QStackedLayout>
#include <QWebEngineHttpRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "conversation/webchat/WebChatAddress.h"
#include "conversation/webchat/WebChatDownloads.h"
#include "conversation/webchat/WebChatPage.h"
#include "platform/UserFolders.h"

namespace morlane {

namespace {

QString folder(const std::filesystem::path& base) {
    return QString::fromStdString((base / "morlane" / "webchat").string());
}

}  // namespace

ChatWebViewController::ChatWebViewController(const Defaults& defaults, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chatWebViewController"));
    // The storage name makes this a profile kept on disk; one made without a name would be off the
    // record and lose the sign-ins.
    profile_ = new QWebEngineProfile(QStringLiteral("webchat"), this);
    profile_->setPersistentStoragePath(folder(dataFolder()));
    profile_->setCachePath(folder(cachesFolder()));
    // Session cookies too: a sign-in should outlive a restart of the program.
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    downloads_ = new WebChatDownloads(*profile_);

    auto* layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    webView_ = new QWebEngineView(this);
    webView_->setObjectName(QStringLiteral("webView"));
    webView_->setPage(new WebChatPage(*profile_, *webView_));
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("messageLabel"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setMargin(24);
    layout->addWidget(webView_);
    layout->addWidget(message_);

    const WebChatAddress address = WebChatAddress::from(defaults.get(webChatPageKey()));
    if (!address.usable()) {
        message_->setText(address.problem);
        layout->setCurrentWidget(message_);
        return;
    }
    layout->setCurrentWidget(webView_);
    webView_->load(QWebEngineHttpRequest(address.url));
}

// The page must go before its profile.
ChatWebViewController::~ChatWebViewController() {
    // Left to Qt, the children would go in the order they were added, and the profile was added
    // before the view that owns the page.
    delete webView_->page();
}

}  // namespace morlane
