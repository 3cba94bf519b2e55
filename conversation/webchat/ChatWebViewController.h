#pragma once

#include <QWidget>

class QLabel;
class QWebEngineProfile;
class QWebEngineView;

namespace morlane {

class Defaults;
class WebChatDownloads;

// The provider's own web chat page in a web view: the address comes from the
// setting "com.veldarine.gpt.webChatPage"; file fields open a non-modal file
// panel; downloads go to the Downloads folder. Sign-ins persist: the page
// keeps its cookies and storage under $XDG_DATA_HOME/morlane/webchat. Without
// a usable address a message says why and nothing loads.
class ChatWebViewController final : public QWidget {
    Q_OBJECT
public:
    explicit ChatWebViewController(const Defaults& defaults, QWidget* parent = nullptr);
    ~ChatWebViewController() override;

    QWebEngineView* webView() const { return webView_; }
    QLabel* messageLabel() const { return message_; }
    WebChatDownloads& downloads() const { return *downloads_; }
    QWebEngineProfile& profile() const { return *profile_; }

private:
    QWebEngineProfile* profile_ = nullptr;
    QWebEngineView* webView_ = nullptr;
    QLabel* message_ = nullptr;
    WebChatDownloads* downloads_ = nullptr;
};

}  // namespace morlane
