#include "tests/conversation/ThumbnailFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <array>

namespace morlane::test {

namespace {

void appendBigEndian(QByteArray& out, quint32 value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xff));
}

quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xffffffffU;
    for (const char c : data) {
        crc ^= static_cast<quint8>(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray chunk;
    appendBigEndian(chunk, static_cast<quint32>(data.size()), 4);
    const QByteArray body = QByteArray(type) + data;
    chunk += body;
    appendBigEndian(chunk, crc32(body), 4);
    return chunk;
}

// An APP1 segment holding a little-endian TIFF block with one entry:
// Orientation (0x0112), SHORT, value 6.
QByteArray exifOrientationSix() {
    const std::array<unsigned char, 26> tiff = {
        'I',  'I',  0x2a, 0x00, 0x08, 0x00, 0x00, 0x00,  // header, first IFD at 8
        0x01, 0x00,                                      // one entry
        0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};  // no next IFD
    QByteArray payload("Exif\0\0", 6);
    payload.append(reinterpret_cast<const char*>(tiff.data()), static_cast<int>(tiff.size()));
    QByteArray segment("\xff\xe1", 2);
    appendBigEndian(segment, static_cast<quint32>(payload.size() + 2), 2);
    return segment + payload;
}

}  // namespace

QByteArray encodedImage(QSize size, const char* format, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray jpegTurnedQuarter(QSize size) {
    QByteArray jpeg = encodedImage(size, "JPEG");
    // After the start-of-image marker.
    jpeg.insert(2, exifOrientationSix());
    return jpeg;
}

QByteArray pngHeaderOnly(QSize size) {
    QByteArray header;
    appendBigEndian(header, static_cast<quint32>(size.width()), 4);
    appendBigEndian(header, static_cast<quint32>(size.height()), 4);
    header.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IEND", QByteArray());
}

QByteArray onePagePdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        // A red band across the top fifth of the page.
        painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 5), QColor(200, 40, 40));
        painter.drawText(QPointF(writer.width() / 10.0, writer.height() / 2.0),
                         QStringLiteral("A first page"));
    }
    return bytes;
}

void writeFile(const std::filesystem::path& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path.string()));
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

}  // namespace morlane::test
