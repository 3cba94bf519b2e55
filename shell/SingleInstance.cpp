#include "shell/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include "shell/core/LaunchRequest.h"

namespace morlane {

namespace {

constexpr char acknowledgement = '\x06';
// A hand-over is a few arguments; anything bigger is not one of ours.
constexpr quint32 largestMessage = 1 << 20;

QByteArray framed(const std::string& bytes) {
    QByteArray message(4, '\0');
    qToBigEndian(static_cast<quint32>(bytes.size()), message.data());
    message.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return message;
}

}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

QString SingleInstance::defaultFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder;
}

QString SingleInstance::socketPath() const {
    return QDir(folder_).filePath(QStringLiteral("morlane.socket"));
}

bool SingleInstance::claim() {
    QDir().mkpath(folder_);
    lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath(QStringLiteral("morlane.lock")));
    // Only a lock whose process is gone is stale, however old it is.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        error_ = lock_->error() == QLockFile::LockFailedError
                     ? QString()
                     : QStringLiteral("the lock file in %1 cannot be written").arg(folder_);
        return false;
    }
    return true;
}

bool SingleInstance::listen(Receiver receiver) {
    // A socket file left by an instance that died is ours to replace.
    QLocalServer::removeServer(socketPath());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath())) {
        error_ = server_->errorString();
        return false;
    }
    receiver_ = std::move(receiver);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    if (socket->bytesAvailable() < 4) return;
    quint32 size = 0;
    socket->peek(reinterpret_cast<char*>(&size), 4);
    size = qFromBigEndian(size);
    if (size > largestMessage) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < 4 + static_cast<qint64>(size)) return;
    socket->read(4);
    const QByteArray body = socket->read(size);
    auto arguments = decodeLaunchArguments(std::string_view(body.constData(), body.size()));
    if (!arguments) {
        socket->abort();
        return;
    }
    socket->write(&acknowledgement, 1);
    socket->flush();
    if (receiver_) receiver_(std::move(*arguments));
}

bool SingleInstance::handOver(const std::vector<std::string>& arguments, int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The first instance may hold the lock and not listen yet: try again
    // until the deadline.
    while (true) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    socket.write(framed(encodeLaunchArguments(arguments)));
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return false;
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() ||
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == acknowledgement;
}

}  // namespace morlane
