#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QUrl>
#include <optional>
#include <string>

namespace morlane::test {

// The client side of a WebSocket (text messages only) to a server on this
// computer, worked with blocking waits so a test needs no event loop: the
// opening handshake with its key checked, masked frames out, whole messages
// in (fragments joined, pings answered). Every wait is bounded by the
// deadline given; a failure is kept in `failure()` and ends the connection.
class LoopbackWebSocket {
public:
    // Connects to a "ws://" address and completes the handshake.
    LoopbackWebSocket(const QUrl& address, QDeadlineTimer deadline);

    bool isOpen() const { return failure_.empty(); }
    const std::string& failure() const { return failure_; }

    bool send(const QByteArray& text);
    // The next whole text message; nothing once the deadline passes or the
    // server closes.
    std::optional<QByteArray> receive(QDeadlineTimer deadline);

private:
    bool handshake(const QUrl& address, QDeadlineTimer deadline);
    bool writeFrame(quint8 opcode, const QByteArray& payload);
    // Waits until `count` bytes are buffered and takes them.
    std::optional<QByteArray> take(qint64 count, QDeadlineTimer deadline);
    bool fail(std::string why);

    QTcpSocket socket_;
    std::string failure_;
};

}  // namespace morlane::test
