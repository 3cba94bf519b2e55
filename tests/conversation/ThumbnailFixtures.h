#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <filesystem>

namespace morlane::test {

// Small real files for thumbnail tests, written into a test's folder.

// A JPEG of `size` whose EXIF data says to turn it a quarter clockwise
// (orientation 6), so a correct reader shows it with its sides swapped.
QByteArray jpegTurnedQuarter(QSize size);
// An image encoded in `format` ("PNG", "JPEG").
QByteArray encodedImage(QSize size, const char* format, QColor color = QColor(40, 120, 200));
// A PNG whose header declares `size` and that holds no picture data.
QByteArray pngHeaderOnly(QSize size);
// A one-page PDF of A4 size (portrait) with a line of text.
QByteArray onePagePdf();

void writeFile(const std::filesystem::path& path, const QByteArray& bytes);

}  // namespace morlane::test
