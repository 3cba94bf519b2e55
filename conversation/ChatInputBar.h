#pragma once

#include <QFrame>
#include <QList>
#include <QUrl>
#include <functional>
#include <optional>

#include "engine/PageBarItem.h"

class QToolButton;

namespace morlane {

class OpenPanelPresenting;
class PlaceholderTextView;
class ScreenshotTaking;

// The strip at the bottom of a conversation page: the message field, which
// grows with its text between two heights and sends on Return, and the
// buttons that attach files (assistants pages) or images and screenshots
// (chat pages). It only collects; the page builds and sends the message.
class ChatInputBar : public QFrame {
    Q_OBJECT

public:
    static constexpr int minH = 40;
    static constexpr int maxH = 120;

    ChatInputBar(OpenPanelPresenting* openPanel, ScreenshotTaking* screenshot,
                 QWidget* parent = nullptr);

    std::function<void(const QString&)> onSend;
    std::function<void(const QList<QUrl>&)> onChooseFiles;
    std::function<void(const QList<QUrl>&)> onChoosePhotos;

    std::optional<PageBarItem> tabItem;
    // Shows the buttons of the page's API kind; called after `tabItem` is set.
    void updateButtons();

    PlaceholderTextView* textView() const { return textView_; }
    // The field's height now (what the height constraint holds).
    int inputHeight() const;

    void sendInput();
    // Gives the field the keyboard focus: at once where it shows, else on the
    // next turn of the event loop, once its page is on screen.
    void focusTextView();
    void updateInputHeight();

private:
    QToolButton* makeButton(const char* name, const char* symbol, const std::string& tip);
    void fileAction();
    void photoAction();
    void screenshotAction();

    OpenPanelPresenting* openPanel_;
    ScreenshotTaking* screenshot_;
    PlaceholderTextView* textView_;
    QToolButton* fileButton_;
    QToolButton* photoButton_;
    QToolButton* screenshotButton_;
};

}  // namespace morlane
