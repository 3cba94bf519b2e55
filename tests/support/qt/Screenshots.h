#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace morlane::test {

// Saves what a person would look at as a PNG under the build's screenshots
// folder (MORLANE_SCREENSHOTS), named after the test; returns the file's path.
// The image is also returned through `grabbed` for pixel checks.
QString saveScreenshot(QWidget& widget, const QString& name, QImage* grabbed = nullptr);
QString saveScreenshot(const QImage& image, const QString& name);

}  // namespace morlane::test
