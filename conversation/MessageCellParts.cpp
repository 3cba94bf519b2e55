#include "conversation/MessageCellParts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QToolButton>

#include "platform/Scheduler.h"
#include "ui-kit/FocusMark.h"
#include "ui-kit/ImageAsset.h"

namespace morlane {

namespace {

struct ThemeName {
    std::string_view symbol;
    const char* freedesktop;
};

constexpr ThemeName kThemeNames[] = {
    {"square.filled.on.square", "edit-copy"},
    {"checkmark", "object-select"},
    {"trash", "edit-delete"},
    {"icloud.and.arrow.down", "document-save"},
    {"xmark.circle.fill", "edit-clear"},
    {"doc", "text-x-generic"},
};

}  // namespace

QIcon desktopSymbol(std::string_view symbol) {
    const QIcon bundled = templateIcon(systemSymbol(symbol));
    for (const auto& name : kThemeNames)
        if (name.symbol == symbol)
            return QIcon::fromTheme(QString::fromLatin1(name.freedesktop), bundled);
    return bundled;
}

QToolButton* makeFooterButton(const char* objectName, std::string_view symbol,
                              const QString& toolTip) {
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoRaise(true);
    takeFocusByTab(*button);
    button->setIcon(desktopSymbol(symbol));
    button->setIconSize(QSize(14, 14));
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* makeLabel(const char* objectName) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setPixelFont(QWidget& widget, int pixelSize, int weight, bool bold) {
    QFont font = widget.font();
    font.setPixelSize(std::max(1, pixelSize));
    font.setWeight(bold ? QFont::Bold : static_cast<QFont::Weight>(weight));
    widget.setFont(font);
}

void copyWithFeedback(const QString& text, QToolButton& button, Scheduler& scheduler,
                      std::vector<Cancellable>& restores) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    button.setIcon(desktopSymbol("checkmark"));
    QPointer<QToolButton> held(&button);
    restores.push_back(scheduler.after(1.0, [held] {
        if (held) held->setIcon(desktopSymbol("square.filled.on.square"));
    }));
}

int characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

namespace {

bool isAscii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

// After a line feed (a control ends its character), or between two ASCII
// characters (neither joins anything before it). The one ASCII pair that is
// a single character, a carriage return and its line feed, is never cut:
// the offset after its line feed is found first. A cut there never splits a
// UTF-8 sequence, so the parts convert as the whole does.
bool characterEndsAt(std::string_view text, std::size_t at) {
    const char before = text[at - 1];
    return before == '\n' || (at < text.size() && isAscii(before) && isAscii(text[at]));
}

}  // namespace

CharacterCounter::CharacterCounter()
    : count_(&characterEndsAt, [](std::string_view text) {
          return characterCount(
              QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
      }) {}

int CharacterCounter::count(const std::string& text) {
    return static_cast<int>(count_.update(text));
}

}  // namespace morlane
