/*
 * Turns a widget or an image into a PNG and hands back its path. The widget overload renders to an
 * image and passes it to the image overload, which works out the folder anew on each call.
 */
#include "tests/support/qt/Screenshots.h"

#include <QDir>
#include <QWidget>
#include <cstdlib>

namespace morlane::test {

namespace {

// An unset or empty variable falls back to the temp folder; mkpath also succeeds when the folder
// already exists.
QString screenshotFolder() {
    const char* configured = std::getenv("MORLANE_SCREENSHOTS");
    QString folder = configured && *configured
                         ? QString::fromLocal8Bit(configured)
                         : QDir::temp().filePath(QStringLiteral("morlane-screenshots"));
    QDir().mkpath(folder);
    return folder;
}

}  // namespace

QString saveScreenshot(const QImage& image, const QString& name) {
    const QString path = QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

QString saveScreenshot(QWidget& widget, const QString& name, QImage* grabbed) {
    const QImage image = widget.grab().toImage();
    if (grabbed) *grabbed = image;
    return saveScreenshot(image, name);
}

}  // namespace morlane::test
