#include "conversation/ChatStopView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "foundation/LocalizedText.h"
#include "ui-kit/FocusMark.h"
#include "ui-kit/ImageAsset.h"

namespace morlane {

namespace {

// Room on each side for the focus mark, which is drawn inside the button.
constexpr int markRoom = 4;

// As wide as its wider title, plus room for the focus mark: a stop by
// keyboard leaves the focus on the button as its title changes, and a button
// that had to grow would show the new title under the mark, cut at its edges,
// until the layout caught up.
class StateButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override {
        const QSize stop = hintFor(LocalizedText::stop.value());
        const QSize regenerate = hintFor(LocalizedText::regenerate.value());
        return {std::max(stop.width(), regenerate.width()) + 2 * markRoom,
                std::max(stop.height(), regenerate.height())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    // What the style makes of an icon and this title, as the button measures
    // its own.
    QSize hintFor(const std::string& title) const {
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text = QString::fromStdString(title);
        const QSize text = fontMetrics().size(Qt::TextShowMnemonic, option.text);
        const QSize contents(iconSize().width() + 4 + text.width(),
                             std::max(iconSize().height(), text.height()));
        return style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this);
    }
};

}  // namespace

ChatStopView::ChatStopView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChatStopView"));
    stateButton_ = new StateButton(this);
    stateButton_->setObjectName(QStringLiteral("stateButton"));
    stateButton_->setIconSize(QSize(14, 14));
    takeFocusByTab(*stateButton_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stateButton_);
    connect(stateButton_, &QPushButton::clicked, this, [this] {
        if (action) action(state);
    });
    updateAppearance();
    hide();
}

void ChatStopView::updateAppearance() {
    const bool stopping = state == ChatState::stop;
    const std::string& title =
        stopping ? LocalizedText::stop.value() : LocalizedText::regenerate.value();
    stateButton_->setText(QString::fromStdString(title));
    stateButton_->setIcon(templateIcon(systemSymbol(stopping ? "stop.circle.fill" : "repeat")));
    stateButton_->setProperty("symbol",
                              QString::fromLatin1(stopping ? "stop.circle.fill" : "repeat"));
}

}  // namespace morlane
