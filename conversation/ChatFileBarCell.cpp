/*
 * Shows one file as a chip and keeps it right while slow work ends and the chip moves on to other
 * files. `setItem` binds a file and picks its icon, which may start a thumbnail request;
 * `prepareForReuse` cancels that request and has to run before the next `setItem`. Answers and
 * download notices can arrive after the chip was rebound, so both are compared with the current
 * item's id. The button runs the bar's action, and a download's spinner turns until
 * `onDownloadStop` or reuse ends it.
 */
#include "conversation/ChatFileBarCell.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "conversation/MessageCellParts.h"
#include "conversation/ThumbnailGenerator.h"
#include "conversation/core/DownloadingFileStop.h"
#include "platform/Console.h"
#include "platform/FileUrl.h"
#include "platform/NotificationCenter.h"
#include "ui-kit/FocusMark.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/NamedColors.h"
#include "ui-kit/PinToEdges.h"
#include "ui-kit/SystemContentView.h"
#include "ui-kit/ViewStyle.h"
#include "ui-kit/indicator/ZelActivityIndicatorView.h"

namespace morlane {

namespace {

Bytes encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

// Bytes that are no readable picture give a null image, which `showPicture` passes over.
QImage decode(const Bytes& bytes) {
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<int>(bytes.size()));
}

}  // namespace

ChatFileBarCell::ChatFileBarCell(FileChipServices services, QWidget* parent)
    : QWidget(parent), services_(services), self_(std::make_shared<ChatFileBarCell*>(this)) {
    setObjectName(QStringLiteral("ChatFileBarCell"));
    buildViews();
    if (services_.notifications) {
        downloadObservation_ = services_.notifications->observe(
            DownloadingFileStop::notification,
            [this](const DownloadingFileStop& stop) { onDownloadStop(stop); });
    }
}

// The shared pointer is cleared before the cancel, so an answer arriving during or after it finds
// no chip to draw on.
ChatFileBarCell::~ChatFileBarCell() {
    *self_ = nullptr;
    if (taskOperation_) taskOperation_->cancel();
}

void ChatFileBarCell::buildViews() {
    container_ = new SystemContentView;
    container_->setObjectName(QStringLiteral("container"));
    container_->setBackgroundColor(NamedColors::systemBlack20());
    setCornerRadius(*container_, 8);
    pinToEdges(*this, *container_);

    iconImageView_ = new QLabel;
    iconImageView_->setObjectName(QStringLiteral("iconImageView"));
    iconImageView_->setFixedSize(kIconSide, kIconSide);
    iconImageView_->setAlignment(Qt::AlignCenter);

    nameLabel_ = new QLabel;
    nameLabel_->setObjectName(QStringLiteral("nameLabel"));
    nameLabel_->setTextFormat(Qt::PlainText);
    QFont font = nameLabel_->font();
    font.setPixelSize(kNamePixelSize);
    nameLabel_->setFont(font);
    // The label asks for no width of its own; otherwise a long name could press against the fixed
    // width of the chip.
    nameLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    buttonContainerView_ = new QWidget;
    buttonContainerView_->setObjectName(QStringLiteral("buttonContainerView"));
    // 86 - 48 - 6 = 32: the row's spacing before this view supplies the other 6 of the button's
    // 38.
    buttonContainerView_->setFixedWidth(kButtonRoom - kPlainRoom - 6);
    actionButton_ = new QToolButton(buttonContainerView_);
    actionButton_->setObjectName(QStringLiteral("actionButton"));
    actionButton_->setAutoRaise(true);
    takeFocusByTab(*actionButton_);
    actionButton_->setIconSize(QSize(18, 18));
    indicator_ = new ZelActivityIndicatorView(buttonContainerView_);
    indicator_->setObjectName(QStringLiteral("indicator"));
    indicator_->setType(ZelActivityIndicatorType::ballClipRotate);
    indicator_->setColor(palette().color(QPalette::WindowText));
    indicator_->setPadding(2);
    auto* buttonRow = new QHBoxLayout(buttonContainerView_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(actionButton_, 0, Qt::AlignCenter);
    buttonRow->addWidget(indicator_, 0, Qt::AlignCenter);
    indicator_->setFixedSize(20, 20);
    connect(actionButton_, &QToolButton::clicked, this, [this] { buttonAction(); });

    // 8 + icon 28 + 6 + name + 6 = name + 48; the button's room adds 38.
    auto* row = new QHBoxLayout(container_);
    row->setContentsMargins(8, 0, 6, 0);
    row->setSpacing(6);
    row->addWidget(iconImageView_);
    row->addWidget(nameLabel_, 1);
    row->addWidget(buttonContainerView_);
}

QString ChatFileBarCell::displayName(const ChatMessageFile& file) {
    if (file.name) return QString::fromStdString(*file.name);
    if (file.url) return QString::fromStdString(lastPathComponent(*file.url));
    return {};
}

void ChatFileBarCell::setItem(std::shared_ptr<ChatMessageFile> file, int width) {
    item_ = std::move(file);
    setFixedWidth(width);
    const QString name = item_ ? displayName(*item_) : QString();
    const bool hasButton = item_ && item_->mode != ChatFileMode::none;
    // Undoes the sum in the bar's `itemWidth`: a chip of 187 with a button leaves 101 for the
    // name. The extra pixel below keeps rounding from eliding a name that just fits, while one
    // capped at 240 is shortened in the middle to 155.
    const int room = width - (hasButton ? kButtonRoom : kPlainRoom);
    nameLabel_->setText(
        QFontMetrics(nameLabel_->font()).elidedText(name, Qt::ElideMiddle, room + 1));
    nameLabel_->setToolTip(name);
    showIcon();
    buttonContainerView_->setVisible(hasButton);
    // An empty chip has its name and icon reset by now; only the button's symbol needs a file.
    if (!item_) return;
    if (item_->mode == ChatFileMode::download)
        actionButton_->setIcon(desktopSymbol("icloud.and.arrow.down"));
    else if (item_->mode == ChatFileMode::remove)
        actionButton_->setIcon(desktopSymbol("xmark.circle.fill"));
}

void ChatFileBarCell::showIcon() {
    // Device pixels, so at a ratio of 2 the type icon is asked for at 56 × 56 and stays sharp.
    const QSize pixels = QSize(kIconSide, kIconSide) * devicePixelRatioF();
    // A stored thumbnail wins, so a file that already has one makes no new request when it is
    // bound again.
    if (item_ && item_->thumbnailImage) {
        showPicture(decode(*item_->thumbnailImage));
    } else if (!item_ || !item_->url) {
        iconImageView_->setPixmap(desktopSymbol("doc").pixmap(QSize(kIconSide, kIconSide)));
    } else {
        // Until the thumbnail comes: the icon of the file's type.
        showPicture(typeIconForName(displayName(*item_), pixels));
        requestThumbnail();
    }
}

void ChatFileBarCell::requestThumbnail() {
    if (!services_.thumbnails) return;
    // The callback holds the file strongly but the chip only weakly: the picture can still be
    // stored when the chip has gone, and a waiting request does not keep a dead chip's pointer in
    // use.
    std::weak_ptr<ChatFileBarCell*> chip = self_;
    std::shared_ptr<ChatMessageFile> file = item_;
    taskOperation_ =
        services_.thumbnails->request(*item_->url, QSizeF(kIconSide, kIconSide),
                                      ThumbnailType::icon | ThumbnailType::lowQualityThumbnail,
                                      [chip, file](const ThumbnailResult& result) {
                                          // On failure the type icon set before the request stays.
                                          if (result.error) {
                                              consoleLine("请求缩略图失败:" + *result.error);
                                              return;
                                          }
                                          // The picture belongs to the file it was made for,
                                          // whichever chip shows that file now.
                                          file->thumbnailImage = encodePng(result.image);
                                          const auto held = chip.lock();
                                          ChatFileBarCell* cell = held ? *held : nullptr;
                                          // The chip may show another file by now. Ids are
                                          // compared, not pointers, so a different object for the
                                          // same file still gets the picture.
                                          if (cell && cell->item_ && cell->item_->id == file->id)
                                              cell->showPicture(result.image);
                                      });
}

void ChatFileBarCell::showPicture(const QImage& image) {
    if (image.isNull()) return;
    const qreal ratio = devicePixelRatioF();
    // At a ratio of 2, a 100 × 50 picture is scaled to 56 × 28 pixels and drawn as 28 × 14.
    // Without the ratio set on the pixmap it would be drawn at twice that size.
    QPixmap pixmap = QPixmap::fromImage(image.scaled(
        QSize(kIconSide, kIconSide) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    iconImageView_->setPixmap(pixmap);
}

// Leaves `item_` and the icon alone; `setItem` replaces those. The tool tip goes because it may
// hold the previous file's download error.
void ChatFileBarCell::prepareForReuse() {
    actionButton_->show();
    actionButton_->setToolTip({});
    indicator_->stopAnimating();
    if (taskOperation_) taskOperation_->cancel();
    taskOperation_.reset();
}

void ChatFileBarCell::buttonAction() {
    if (!item_) return;
    switch (item_->mode) {
        case ChatFileMode::none:
            return;
        case ChatFileMode::download:
            // The spinner starts before the action runs, so a download that ends within the call
            // still finds it turning and can stop it.
            actionButton_->hide();
            indicator_->startAnimating();
            break;
        case ChatFileMode::remove:
            break;
    }
    // The action may reuse this chip for another file: it gets its own hold.
    const std::shared_ptr<ChatMessageFile> file = item_;
    if (action_) action_(file);
}

void ChatFileBarCell::onDownloadStop(const DownloadingFileStop& stop) {
    // Notices for other files arrive here too and are passed over.
    if (!stop.file || !item_ || stop.file->id != item_->id) return;
    // The symbol is not chosen anew here: if the file's mode has changed, the button follows at
    // the next `setItem`.
    actionButton_->show();
    indicator_->stopAnimating();
    // A failed download keeps its button (to try again) and says why.
    actionButton_->setToolTip(stop.error ? QString::fromStdString(*stop.error) : QString());
}

}  // namespace morlane
