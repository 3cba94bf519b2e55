/*
 * Lets one process own a lock file and a local socket, and lets later processes pass it their
 * launch arguments. The owner calls claim() and then listen(), which depends on the lock being
 * held; a later launch calls handOver() instead. A message is a four-byte big-endian length and
 * then the encoded arguments, and a one-byte answer confirms it. On the owner's side an accepted
 * socket sits in served_ from accept() until drop(), and that set decides whether it is still read
 * from.
 */
#include "shell/SingleInstance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include "platform/PrivateFiles.h"
#include "shell/core/LaunchRequest.h"

namespace morlane {

namespace {

constexpr char acknowledgement = '\x06';
constexpr qint64 headerBytes = 4;

// A body of 300 bytes gets the prefix 00 00 01 2C, which lets readFrom() tell a partial message
// from a whole one.
QByteArray framed(const std::string& bytes) {
    QByteArray message(4, '\0');
    qToBigEndian(static_cast<quint32>(bytes.size()), message.data());
    message.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return message;
}

// The user id of the process at the other end, as the kernel recorded it
// when that process connected.
bool fromThisUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                        &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
}

}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : SingleInstance(std::move(folder), Limits{}, parent) {}

SingleInstance::SingleInstance(QString folder, Limits limits, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), limits_(limits) {}

SingleInstance::~SingleInstance() {
    // The lock is a member and so is released after this body: the socket closes while no other
    // launch can have claimed the folder yet.
    if (server_) server_->close();
}

QString SingleInstance::defaultFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) return runtime;
    // Not the temporary folder, which every user shares.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) return {};
    return QDir(cache).filePath(QStringLiteral("morlane-runtime"));
}

bool SingleInstance::folderIsPrivate() {
    if (const auto problem = claimPrivateFolder(folder_.toStdString())) {
        error_ = QStringLiteral("The single-instance folder cannot be used: %1")
                     .arg(QString::fromStdString(*problem));
        return false;
    }
    return true;
}

QString SingleInstance::socketPath() const {
    return QDir(folder_).filePath(QStringLiteral("morlane.socket"));
}

bool SingleInstance::claim() {
    if (!folderIsPrivate()) return false;
    lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath(QStringLiteral("morlane.lock")));
    // Only a lock whose process is gone is stale, however old it is.
    lock_->setStaleLockTime(0);
    // A zero timeout makes one attempt instead of waiting for the holder to quit.
    if (!lock_->tryLock(0)) {
        error_ = lock_->error() == QLockFile::LockFailedError
                     ? QString()
                     : QStringLiteral("the lock file in %1 cannot be written").arg(folder_);
        return false;
    }
    return true;
}

bool SingleInstance::listen(Receiver receiver) {
    // Without the lock, removeServer() below could delete the socket file of a running instance.
    if (!lock_ || !lock_->isLocked()) {
        if (error_.isEmpty()) error_ = QStringLiteral("the single-instance lock is not held");
        return false;
    }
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
        // A refused socket never enters served_, so it takes up no slot and gets no handlers.
        if (!fromThisUser(*socket) || static_cast<int>(served_.size()) >= limits_.connections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        served_.insert(socket);
        // Whatever more the peer sends stays in the kernel's buffer.
        socket->setReadBufferSize(headerBytes + limits_.messageBytes);
        // With the socket as its context the timer is cancelled once the socket is destroyed, so
        // it cannot hand drop() a dead pointer.
        QTimer::singleShot(limits_.connectionTime, socket, [this, socket] { drop(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Bytes may have come before readyRead was connected, and no further signal is promised
        // for them.
        readFrom(socket);
    }
}

void SingleInstance::drop(QLocalSocket* socket) {
    // abort() can emit disconnected, which calls drop() again; erasing first makes that nested
    // call return here.
    if (served_.erase(socket) == 0) return;
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    if (!served_.contains(socket) || socket->state() != QLocalSocket::ConnectedState) return;
    if (socket->bytesAvailable() < headerBytes) return;
    quint32 size = 0;
    // Peeking leaves the length in the buffer, so an incomplete message is measured afresh on the
    // next readyRead.
    socket->peek(reinterpret_cast<char*>(&size), headerBytes);
    size = qFromBigEndian(size);
    // Anything bigger is not one of ours.
    if (size > limits_.messageBytes) {
        drop(socket);
        return;
    }
    // The read buffer has room for the header plus the largest allowed body, 65540 bytes by
    // default, so any size accepted above can arrive in full.
    if (socket->bytesAvailable() < headerBytes + static_cast<qint64>(size)) return;
    socket->read(headerBytes);
    const QByteArray body = socket->read(size);
    auto arguments = decodeLaunchArguments(std::string_view(body.constData(), body.size()));
    if (!arguments) {
        drop(socket);
        return;
    }
    // One hand-over per connection: answered, then closed once the answer
    // is written.
    socket->write(&acknowledgement, 1);
    socket->disconnectFromServer();
    // The callback comes last, when nothing here touches the socket any more.
    if (receiver_) receiver_(std::move(*arguments));
}

SingleInstance::Load SingleInstance::load() const {
    Load load;
    load.connections = static_cast<int>(served_.size());
    for (const auto* socket : served_) load.bufferedBytes += socket->bytesAvailable();
    return load;
}

bool SingleInstance::handOver(const std::vector<std::string>& arguments, int timeoutMs) const {
    // One deadline covers connecting, writing and waiting for the answer, so retries use up time
    // from the later steps.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The first instance may hold the lock and not listen yet: try again
    // until the deadline.
    while (true) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) break;
        if (deadline.hasExpired()) return false;
        // A refused connection fails at once; the pause keeps the loop from spinning.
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
