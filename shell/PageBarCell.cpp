#include "shell/PageBarCell.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "ui-kit/FocusMark.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/NamedColors.h"

namespace morlane {

namespace {

constexpr int iconSize = 16;

QFont titleFont() {
    QFont font;
    font.setPointSizeF(12);
    return font;
}

}  // namespace

PageBarCell::PageBarCell(PageBarItem item, const QIcon& icon, QWidget* parent)
    : SystemContentView(parent), item_(std::move(item)), icon_(icon) {
    setObjectName(QStringLiteral("container"));
    setBackgroundColor(QColor(Qt::transparent));

    iconImageView_ = new QLabel(this);
    iconImageView_->setObjectName(QStringLiteral("iconImageView"));
    iconImageView_->setFixedSize(iconSize, iconSize);
    drawIcon();

    nameLabel_ = new QLabel(this);
    nameLabel_->setObjectName(QStringLiteral("nameLabel"));
    nameLabel_->setFont(titleFont());
    nameLabel_->setMinimumWidth(0);
    nameLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    closeButton_ = new QToolButton(this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setIcon(templateIcon(systemSymbol("xmark")));
    closeButton_->setIconSize(QSize(10, 10));
    closeButton_->setAutoRaise(true);
    takeFocusByTab(*closeButton_);
    closeButton_->setCursor(Qt::ArrowCursor);
    connect(closeButton_, &QToolButton::clicked, this, [this] { closeAction(); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 8, 0);
    layout->setSpacing(8);
    layout->addWidget(iconImageView_);
    layout->addWidget(nameLabel_, 1);
    layout->addWidget(closeButton_);
    setTitle(QString::fromStdString(item_.prompt.name));
}

void PageBarCell::setTitle(const QString& title) {
    setToolTip(title);
    nameLabel_->setText(title);
    setFixedWidth(pageWidth(title));
}

QString PageBarCell::title() const {
    return nameLabel_->text();
}

void PageBarCell::setIcon(const QIcon& icon, const std::string& url) {
    icon_ = icon;
    iconUrl_ = url;
    drawIcon();
}

int PageBarCell::pageWidth(const QString& title) {
    const double measured = QFontMetricsF(titleFont()).horizontalAdvance(title);
    return std::min(240, static_cast<int>(std::ceil(measured)) + 73);
}

void PageBarCell::setSelected(bool selected) {
    selected_ = selected;
    setBackgroundColor(selected ? DynamicColor(NamedColors::systemBlack10())
                                : DynamicColor(QColor(Qt::transparent)));
    update();
}

void PageBarCell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        selectAction)
        selectAction(item_);
    SystemContentView::mouseReleaseEvent(event);
}

void PageBarCell::changeEvent(QEvent* event) {
    SystemContentView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        drawIcon();
}

void PageBarCell::drawIcon() {
    iconImageView_->setPixmap(icon_.pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
}

void PageBarCell::closeAction() {
    if (deleteAction) deleteAction(item_);
}

}  // namespace morlane
