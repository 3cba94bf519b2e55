/*
 * A small blocking WebSocket client over a TCP socket, which connects, upgrades the connection by
 * a handshake and then exchanges text messages. Incoming frames are read through take, which waits
 * for an exact number of bytes, and receive joins their payloads into whole messages. Failures end
 * in fail, which keeps the first reason and aborts the socket.
 */
#include "tests/app/LoopbackWebSocket.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace morlane::test {

namespace {

// Frame types, carried in the low four bits of a frame's first byte.
constexpr quint8 continuationFrame = 0x0;
constexpr quint8 textFrame = 0x1;
constexpr quint8 closeFrame = 0x8;
constexpr quint8 pingFrame = 0x9;
constexpr quint8 pongFrame = 0xA;

// What the server must answer to a handshake key (the protocol's constant
// suffix, hashed).
QByteArray acceptFor(const QByteArray& key) {
    // The key is hashed as its base64 text, not decoded first, and the raw digest is what gets
    // encoded.
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                    QCryptographicHash::Sha1)
        .toBase64();
}

// Milliseconds left, at least 1. Qt's waits read -1 as no limit, and remainingTime() gives -1 for
// a deadline that never expires, so such a deadline becomes 1 ms here: pass a finite one.
int remaining(QDeadlineTimer deadline) {
    return int(std::max<qint64>(deadline.remainingTime(), 1));
}

}  // namespace

// A constructor has no result to return, so a failed connection or handshake shows only in the
// state that fail leaves behind.
LoopbackWebSocket::LoopbackWebSocket(const QUrl& address, QDeadlineTimer deadline) {
    if (address.scheme() != QStringLiteral("ws")) {
        fail("not a ws:// address: " + address.toString().toStdString());
        return;
    }
    socket_.connectToHost(address.host(), quint16(address.port(80)));
    if (!socket_.waitForConnected(remaining(deadline))) {
        fail("no connection: " + socket_.errorString().toStdString());
        return;
    }
    handshake(address, deadline);
}

bool LoopbackWebSocket::handshake(const QUrl& address, QDeadlineTimer deadline) {
    QByteArray nonce(16, '\0');
    for (auto& byte : nonce) byte = char(QRandomGenerator::global()->bounded(256));
    const QByteArray key = nonce.toBase64();
    const QByteArray path = address.path(QUrl::FullyEncoded).toUtf8();
    socket_.write("GET " + path + " HTTP/1.1\r\nHost: " + address.authority().toUtf8() +
                  "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                  "\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray head;
    while (!head.endsWith("\r\n\r\n")) {
        // Waits only when nothing is buffered, since waitForReadyRead waits for new data even if
        // unread bytes are there.
        if (!socket_.bytesAvailable() && !socket_.waitForReadyRead(remaining(deadline)))
            return fail("no answer to the handshake");
        // One byte at a time, so reading stops exactly at the blank line and a frame sent right
        // behind the answer stays in the socket for receive.
        head += socket_.read(1);
        if (head.size() > 16384) return fail("an endless handshake answer");
    }
    if (!head.startsWith("HTTP/1.1 101"))
        return fail("the handshake was refused: " + head.left(head.indexOf('\r')).toStdString());
    // Lowercased on both sides because header names may come in any case; the hash is thereby
    // compared without regard to case too.
    if (!head.toLower().contains("sec-websocket-accept: " + acceptFor(key).toLower()))
        return fail("the handshake answered another key");
    return true;
}

bool LoopbackWebSocket::send(const QByteArray& text) {
    return isOpen() && writeFrame(textFrame, text);
}

// Sends the payload as a single final frame (0x80 in the first byte). Sizes below 126 fit in the
// second byte; 126 there announces a two-byte size and 127 an eight-byte one, high byte first. A
// payload of 300 bytes gives 0xFE, 0x01, 0x2C, where 0xFE is 126 plus the mask bit.
bool LoopbackWebSocket::writeFrame(quint8 opcode, const QByteArray& payload) {
    QByteArray frame;
    frame.append(char(0x80 | opcode));
    // A client masks every frame it sends.
    const qint64 size = payload.size();
    if (size < 126) {
        frame.append(char(0x80 | size));
    } else if (size < 65536) {
        frame.append(char(0x80 | 126));
        frame.append(char(size >> 8)).append(char(size & 0xff));
    } else {
        frame.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) frame.append(char((size >> shift) & 0xff));
    }
    const quint32 mask = QRandomGenerator::global()->generate();
    char maskBytes[4] = {char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
    frame.append(maskBytes, 4);
    // Masking XORs byte i with mask byte i % 4, so the server can undo it with the four bytes sent
    // just before.
    for (qint64 i = 0; i < size; ++i) frame.append(char(payload[i] ^ maskBytes[i % 4]));
    if (socket_.write(frame) != frame.size() || !socket_.waitForBytesWritten(10000))
        return fail("a frame could not be sent");
    return true;
}

// Returns one whole text message, or nullopt on failure. Fragments gather in message until a frame
// carries the final bit; a ping between them is answered without disturbing what has been
// gathered.
std::optional<QByteArray> LoopbackWebSocket::receive(QDeadlineTimer deadline) {
    QByteArray message;
    while (isOpen()) {
        const auto head = take(2, deadline);
        if (!head) return std::nullopt;
        const bool last = quint8((*head)[0]) & 0x80;
        const quint8 opcode = quint8((*head)[0]) & 0x0f;
        // No mask is read below, so a masked frame would throw off the position of everything
        // after it.
        if (quint8((*head)[1]) & 0x80) {
            fail("the server masked a frame");
            return std::nullopt;
        }
        qint64 size = quint8((*head)[1]) & 0x7f;
        if (size >= 126) {
            const auto extended = take(size == 126 ? 2 : 8, deadline);
            if (!extended) return std::nullopt;
            size = 0;
            // High byte first: 0x01, 0x2C gives 1 * 256 + 44 = 300. The cast to quint8 keeps bytes
            // above 0x7f from being sign-extended.
            for (const char byte : *extended) size = (size << 8) | quint8(byte);
        }
        const auto payload = take(size, deadline);
        if (!payload) return std::nullopt;
        if (opcode == pingFrame) {
            writeFrame(pongFrame, *payload);
        } else if (opcode == closeFrame) {
            fail("the server closed the connection");
        } else if (opcode == textFrame || opcode == continuationFrame) {
            message += *payload;
            if (last) return message;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> LoopbackWebSocket::take(qint64 count, QDeadlineTimer deadline) {
    // Nothing is consumed until all the bytes are buffered, so callers get no partial read. A
    // count of 0, as for an empty payload, passes at once.
    while (socket_.bytesAvailable() < count) {
        if (deadline.hasExpired() || !socket_.waitForReadyRead(remaining(deadline))) {
            fail(socket_.state() == QAbstractSocket::ConnectedState ? "no answer in time"
                                                                    : "the connection ended");
            return std::nullopt;
        }
    }
    return socket_.read(count);
}

bool LoopbackWebSocket::fail(std::string why) {
    // The first reason is kept because later failures tend to follow from it. The result is false
    // so that callers can write return fail(...).
    if (failure_.empty()) failure_ = std::move(why);
    socket_.abort();
    return false;
}

}  // namespace morlane::test
