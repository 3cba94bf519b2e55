#pragma once

#include <QLockFile>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace morlane {

// One running program per user. The first launch takes a lock file in the
// user's runtime folder and listens on a local socket beside it (owner
// only); a later launch finds the lock taken, hands its arguments to the
// first over the socket, waits for its acknowledgement and exits. A lock
// left by a process that died (kill -9, a crash) is taken over.
class SingleInstance final : public QObject {
public:
    using Receiver = std::function<void(std::vector<std::string> arguments)>;

    // `folder`: where the lock and the socket live; the runtime folder by
    // default ($XDG_RUNTIME_DIR).
    explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultFolder();

    // Takes the lock: true when this is the first instance. False when
    // another instance holds it, or when the lock cannot be written
    // (`error` then says why).
    bool claim();
    // For the first instance: listens, and every hand-over from a later
    // launch reaches `receiver` on the main thread. False (with `error`)
    // when the socket cannot be set up.
    bool listen(Receiver receiver);
    const QString& error() const { return error_; }

    // For a later launch: hands `arguments` to the first instance and waits
    // (bounded) for its acknowledgement. False when no instance answered.
    bool handOver(const std::vector<std::string>& arguments, int timeoutMs = 5000) const;

    QString socketPath() const;

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    Receiver receiver_;
    QString error_;
};

}  // namespace morlane
