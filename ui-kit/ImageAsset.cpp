/*
 * Finds pictures and symbols among the embedded resources and recolours shapes. Each name becomes
 * the path of an .svg in one of two folders, so a picture and a symbol may share a name.
 * tintedPixmap colours at once, while templateIcon leaves the colouring to TemplateIconEngine at
 * paint time.
 */
#include "ui-kit/ImageAsset.h"

#include <QFile>
#include <QPainter>
#include <string>

#include "ui-kit/AssetFailure.h"
#include "ui-kit/TemplateIconEngine.h"

namespace morlane {

namespace {

QString imagePath(std::string_view name) {
    return QStringLiteral(":/morlane/images/") + QString::fromUtf8(name.data(), name.size()) +
           QStringLiteral(".svg");
}

QString symbolPath(std::string_view name) {
    return QStringLiteral(":/morlane/symbols/") + QString::fromUtf8(name.data(), name.size()) +
           QStringLiteral(".svg");
}

}  // namespace

bool hasImageAsset(std::string_view name) {
    return !name.empty() && QFile::exists(imagePath(name));
}

bool hasSystemSymbol(std::string_view name) {
    return !name.empty() && QFile::exists(symbolPath(name));
}

QIcon loadImageAsset(std::string_view name) {
    // QIcon does not report a missing file, so the name is checked before the icon is made.
    if (!hasImageAsset(name))
        assetMissing("Unable to load image asset named " + std::string(name) + ".");
    return QIcon(imagePath(name));
}

QIcon systemSymbol(std::string_view name) {
    if (!hasSystemSymbol(name))
        assetMissing("Unable to load symbol image named " + std::string(name) + ".");
    return QIcon(symbolPath(name));
}

QPixmap tintedPixmap(const QPixmap& image, const QColor& color) {
    // A painter cannot draw on a null pixmap, so a null image is handed back as it is.
    if (image.isNull()) return image;
    QPixmap tinted(image.size());
    tinted.setDevicePixelRatio(image.devicePixelRatio());
    // A new pixmap's contents are undefined; the image's clear areas must start out clear.
    tinted.fill(Qt::transparent);
    QPainter painter(&tinted);
    painter.drawPixmap(0, 0, image);
    // Keeps the image's alpha, replaces its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The fill is weighted by the alpha already drawn, so the image has to come first: a
    // half-transparent pixel ends as the colour at half strength. The rectangle is in pixels; at a
    // ratio above 1 it reaches past the pixmap and is clipped.
    painter.fillRect(QRect(QPoint(), image.size()), color);
    return tinted;
}

QIcon templateIcon(const QIcon& shape) {
    return QIcon(new TemplateIconEngine(shape));
}

// The engine's marker name identifies the icon, so no list of template icons is needed.
bool isTemplateIcon(const QIcon& icon) {
    return !icon.isNull() && icon.name() == TemplateIconEngine::marker();
}

}  // namespace morlane
