#include "conversation/ChatInputBar.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "conversation/FilePicking.h"
#include "conversation/PlaceholderTextView.h"
#include "conversation/core/MessageComposer.h"
#include "foundation/LocalizedText.h"
#include "ui-kit/FocusMark.h"
#include "ui-kit/ImageAsset.h"

namespace morlane {
namespace {

QString qstring(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

ChatInputBar::ChatInputBar(OpenPanelPresenting* openPanel, ScreenshotTaking* screenshot,
                           QWidget* parent)
    : QFrame(parent), openPanel_(openPanel), screenshot_(screenshot) {
    setObjectName(QStringLiteral("ChatInputBar"));
    setFrameShape(QFrame::StyledPanel);
    textView_ = new PlaceholderTextView(this);
    textView_->setObjectName(QStringLiteral("textView"));
    textView_->setPlaceholder(QStringLiteral("Message..."));
    textView_->setToolTip(qstring(LocalizedText::messagePlaceholder));
    textView_->setReadOnly(false);
    textView_->onReturn = [this] { sendInput(); };
    connect(textView_, &QPlainTextEdit::textChanged, this, [this] { updateInputHeight(); });

    fileButton_ = makeButton("fileButton", "paperclip", LocalizedText::attachFiles);
    photoButton_ = makeButton("photoButton", "photo", LocalizedText::attachImage);
    screenshotButton_ =
        makeButton("screenshotButton", "camera.viewfinder", LocalizedText::takeScreenshot);
    connect(fileButton_, &QToolButton::clicked, this, [this] { fileAction(); });
    connect(photoButton_, &QToolButton::clicked, this, [this] { photoAction(); });
    connect(screenshotButton_, &QToolButton::clicked, this, [this] { screenshotAction(); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(2);
    layout->addWidget(textView_, 1, Qt::AlignBottom);
    for (auto* button : {fileButton_, photoButton_, screenshotButton_})
        layout->addWidget(button, 0, Qt::AlignBottom);
    textView_->setFixedHeight(minH);
    updateButtons();
    focusTextView();
}

QToolButton* ChatInputBar::makeButton(const char* name, const char* symbol,
                                      const std::string& tip) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(templateIcon(systemSymbol(symbol)));
    button->setIconSize(QSize(18, 18));
    button->setAutoRaise(true);
    button->setToolTip(qstring(tip));
    takeFocusByTab(*button);
    button->setFixedSize(32, 32);
    return button;
}

void ChatInputBar::updateButtons() {
    const bool pictures =
        !tabItem || MessageComposer::attachmentType(tabItem->prompt.api) == ChatFileType::image;
    photoButton_->setVisible(pictures);
    screenshotButton_->setVisible(pictures);
    fileButton_->setVisible(!pictures);
}

int ChatInputBar::inputHeight() const {
    return textView_->height();
}

void ChatInputBar::sendInput() {
    const QString text = textView_->toPlainText();
    if (text.isEmpty()) return;
    textView_->setPlainText(QString());
    updateInputHeight();
    if (onSend) onSend(text);
}

void ChatInputBar::focusTextView() {
    // At once where the field shows: keys the person types right after (a
    // conversation picked from the history, then the next question) may
    // already be waiting, and would go to whatever held the focus before.
    // A page still being put on screen takes it a turn later. In a window
    // put away meanwhile, the field is what gets the keyboard when the
    // window comes back.
    const auto take = [this] {
        if (textView_->isVisibleTo(textView_->window())) textView_->setFocus(Qt::OtherFocusReason);
    };
    take();
    QTimer::singleShot(0, textView_, take);
}

void ChatInputBar::updateInputHeight() {
    textView_->setFixedHeight(std::min(std::max(textView_->contentHeight(), minH), maxH));
}

void ChatInputBar::fileAction() {
    if (!openPanel_) return;
    openPanel_->setShowWindowPanel(true);
    openPanel_->show(OpenPanelConfiguation::files(),
                     [this, guard = QPointer<ChatInputBar>(this)](const QList<QUrl>& urls) {
                         if (guard && onChooseFiles) onChooseFiles(urls);
                     });
    openPanel_->setShowWindowPanel(false);
}

void ChatInputBar::photoAction() {
    if (!openPanel_) return;
    openPanel_->setShowWindowPanel(true);
    openPanel_->show(OpenPanelConfiguation::image(),
                     [this, guard = QPointer<ChatInputBar>(this)](const QList<QUrl>& urls) {
                         if (guard && onChoosePhotos) onChoosePhotos(urls);
                     });
    openPanel_->setShowWindowPanel(false);
}

void ChatInputBar::screenshotAction() {
    if (!screenshot_) return;
    screenshot_->takeScreenshot(
        [this, guard = QPointer<ChatInputBar>(this)](const QList<QUrl>& urls) {
            if (guard && onChoosePhotos) onChoosePhotos(urls);
        });
}

}  // namespace morlane
