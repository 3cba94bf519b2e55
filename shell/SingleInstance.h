#pragma once

#include <QLockFile>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace morlane {

// One running program per user. The first launch takes a lock file in a
// folder of the user's own and listens on a local socket beside it; a later
// launch finds the lock taken, hands its arguments to the first over the
// socket, waits for its acknowledgement and exits. A lock left by a process
// that died (kill -9, a crash) is taken over.
//
// What comes over the socket can show a sign-in link to the program, so
// only a private folder is used (never a shared one such as the temporary
// folder, where another user could make the lock and socket first), and a
// peer of another user id is refused. Connections are bounded in number,
// message size and time, so a process that opens many and never finishes
// cannot make the program grow.
class SingleInstance final : public QObject {
public:
    using Receiver = std::function<void(std::vector<std::string> arguments)>;

    struct Limits {
        // Connections served at once; more are closed at once.
        int connections = 8;
        // One hand-over is a few arguments (a sign-in link at most).
        qint64 messageBytes = 64 * 1024;
        // A connection whose message has not come by then is closed.
        std::chrono::milliseconds connectionTime{5000};
    };

    // `folder`: where the lock and the socket live (see defaultFolder).
    explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);
    SingleInstance(QString folder, Limits limits, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The runtime folder ($XDG_RUNTIME_DIR); without one, a folder under the
    // user's cache folder. Either is used only when it is private.
    static QString defaultFolder();

    // Takes the lock: true when this is the first instance. False when
    // another instance holds it (`error` empty), or when the folder is not
    // private or the lock cannot be written (`error` says why): there is
    // then nobody to hand over to, and the program runs on its own.
    bool claim();
    // For the instance that holds the lock: listens, and every hand-over
    // from a later launch reaches `receiver` on the main thread. False
    // (with `error`) when the socket cannot be set up.
    bool listen(Receiver receiver);
    const QString& error() const { return error_; }

    // For a later launch: hands `arguments` to the first instance and waits
    // (bounded) for its acknowledgement. False when no instance answered.
    bool handOver(const std::vector<std::string>& arguments, int timeoutMs = 5000) const;

    QString socketPath() const;

    // The connections being served and the bytes they hold unread. A probe
    // for the tests, which check that the caps hold; the product never asks.
    struct Load {
        int connections = 0;
        qint64 bufferedBytes = 0;
    };
    Load load() const;

private:
    bool folderIsPrivate();
    void accept();
    void readFrom(QLocalSocket* socket);
    void drop(QLocalSocket* socket);

    QString folder_;
    Limits limits_;
    std::set<QLocalSocket*> served_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    Receiver receiver_;
    QString error_;
};

}  // namespace morlane
