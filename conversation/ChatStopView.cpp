#include "conversation/ChatStopView.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "foundation/LocalizedText.h"
#include "ui-kit/FocusMark.h"
#include "ui-kit/ImageAsset.h"

namespace morlane {

ChatStopView::ChatStopView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChatStopView"));
    stateButton_ = new QPushButton(this);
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
