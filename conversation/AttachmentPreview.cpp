/*
 * Decodes a picture file at the size it will be shown and puts it in one reusable top-level
 * window, where `path_` and the window's visibility together decide whether `toggle` loads or
 * closes.
 */
#include "conversation/AttachmentPreview.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <filesystem>

namespace morlane {

AttachmentPreview::AttachmentPreview(QWidget* parent)
    : QWidget(parent, Qt::Window), picture_(new QLabel(this)) {
    setObjectName(QStringLiteral("attachmentPreview"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    picture_->setObjectName(QStringLiteral("previewImage"));
    picture_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture_);
}

bool AttachmentPreview::toggle(const std::string& path) {
    // Visibility counts too: a window closed from its own frame still has `path_` set, and the
    // same path must then load again.
    if (isVisible() && path == path_) {
        close();
        path_.clear();
        return true;
    }
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    const QScreen* screen =
        parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() * 0.8 : QSize(1024, 768);
    QSize size = reader.size();
    if (!size.isValid()) return false;
    // With room for 1536 × 864, a 4000 × 3000 picture becomes 1152 × 864; one that fits keeps its
    // size.
    if (size.width() > room.width() || size.height() > room.height())
        size.scale(room, Qt::KeepAspectRatio);
    reader.setScaledSize(size);
    const QImage image = reader.read();
    if (image.isNull()) return false;
    // Set only once decoding has succeeded, so a failed load leaves the earlier picture and its
    // path in place.
    path_ = path;
    picture_->setPixmap(QPixmap::fromImage(image));
    setWindowTitle(QString::fromStdString(std::filesystem::path(path).filename().string()));
    resize(size);
    show();
    raise();
    activateWindow();
    return true;
}

}  // namespace morlane
