#include "conversation/ChatImageItemCell.h"

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>

#include "conversation/ThumbnailDecoder.h"
#include "platform/Console.h"
#include "store/ImageLoader.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/PinToEdges.h"
#include "ui-kit/ScaleImageView.h"
#include "ui-kit/ViewStyle.h"

namespace morlane {

// What the image loader sees of a tile: it forgets a tile that has gone.
class ChatImageItemCell::Target final : public ImageTarget {
public:
    explicit Target(ChatImageItemCell* cell) : cell_(cell) {}
    void forget() { cell_ = nullptr; }
    void showPlaceholder(const LoadedImage& placeholder) override {
        if (cell_) cell_->showEncoded(placeholder.data, true);
    }
    void showImage(const LoadedImage& image, double) override {
        if (cell_) cell_->showEncoded(image.data, false);
    }

private:
    ChatImageItemCell* cell_;
};

LoadedImage placeholderImage(int side) {
    const QImage image = loadImageAsset("icon_tag_placeholder").pixmap(side, side).toImage();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {Bytes(bytes.begin(), bytes.end()), false};
}

ChatImageItemCell::ChatImageItemCell(ImageLoader* images, QWidget* parent)
    : QWidget(parent),
      images_(images),
      photoImageView_(new ScaleImageView),
      target_(std::make_shared<Target>(this)) {
    setObjectName(QStringLiteral("ChatImageItemCell"));
    photoImageView_->setObjectName(QStringLiteral("photoImageView"));
    setCornerRadius(*photoImageView_, 8);
    setBackColor(*photoImageView_, QColor(128, 128, 128, 40));
    pinToEdges(*this, *photoImageView_);
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
}

ChatImageItemCell::~ChatImageItemCell() {
    target_->forget();
}

void ChatImageItemCell::setItem(std::shared_ptr<ChatMessageFile> file) {
    item_ = std::move(file);
    const LoadedImage placeholder = placeholderImage(kSide);
    const std::optional<std::string> url = item_ ? item_->url : std::nullopt;
    if (images_) {
        images_->setImage(target_, url, placeholder, 30);
    } else {
        showEncoded(placeholder.data, true);
    }
}

void ChatImageItemCell::showEncoded(const Bytes& image, bool isPlaceholder) {
    QByteArray bytes(reinterpret_cast<const char*>(image.data()), static_cast<int>(image.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const qreal ratio = devicePixelRatioF();
    const int side = static_cast<int>(kSide * ratio);
    ReadImage read = readImageFitting(reader, QSize(side, side), Qt::KeepAspectRatioByExpanding);
    if (read.image.isNull()) {
        const std::string what = item_ && item_->url ? *item_->url : std::string("an image");
        consoleLine("图片加载失败: " + what + ": " + read.error.toStdString());
        if (!isPlaceholder) showEncoded(placeholderImage(kSide).data, true);
        return;
    }
    photoImageView_->setImage(read.image);
    showsPlaceholder_ = isPlaceholder;
}

void ChatImageItemCell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick_)
        onClick_();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace morlane
