/*
 * Tests how one running program stays the only one: the first launch claims a lock in a folder and
 * listens on a socket there, and a later launch whose claim fails hands its arguments over and
 * waits for an answer. The first instance is served by the test thread's event loop, so a blocking
 * peer runs on another thread or in a forked child while the test pumps events. A message is a
 * four-byte length and the encoded arguments; some tests write it by hand to send unfinished,
 * oversized or forged ones.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSysInfo>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <functional>
#include <future>

#include "shell/SingleInstance.h"
#include "shell/core/LaunchRequest.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/DesktopTools.h"

namespace morlane {
namespace {

// Launches and connections are served by this thread's event loop, which
// may be slow on a loaded machine.
constexpr int pumpLimitMs = 20000;

// Runs a later launch's hand-over on a thread of its own while this thread
// serves the first instance's event loop; its result, or false after the
// bound.
[[nodiscard]] bool handOverFromAnotherLaunch(const QString& folder,
                                             std::vector<std::string> arguments) {
    // The later launch is built, claims and hands over on the worker thread alone, with copies of
    // both arguments. A claim that succeeds gives false, since then no first instance held the
    // lock.
    auto handed = std::async(std::launch::async, [folder, arguments] {
        SingleInstance later(folder);
        return !later.claim() && later.handOver(arguments);
    });
    const bool done = test::runEventsUntil(
        [&] { return handed.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
        pumpLimitMs);
    // After the limit one more second is allowed, without pumping, for a worker that was just
    // finishing. get() is reached only when the future is ready, so it does not block.
    return (done || handed.wait_for(std::chrono::seconds(1)) == std::future_status::ready) &&
           handed.get();
}

// The length that opens a message, highest byte first: 1000 becomes 00 00 03 e8.
QByteArray header(quint32 size) {
    QByteArray bytes(4, '\0');
    qToBigEndian(size, bytes.data());
    return bytes;
}

QByteArray framed(const std::vector<std::string>& arguments) {
    const auto body = encodeLaunchArguments(arguments);
    return header(static_cast<quint32>(body.size())) +
           QByteArray(body.data(), static_cast<qsizetype>(body.size()));
}

// Uses lstat, so a symbolic link is judged itself and not by its target. 07777 keeps the sticky
// bit, which the 01777 case needs. A path that can't be read gives 0, which matches none of the
// modes expected here.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    // Made by the first instance, private; the temporary folder is not.
    QString folder() const { return QString::fromStdString((runtime.path() / "run").string()); }
    test::TempDir runtime;
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsArgumentsToTheFirstAndIsAcknowledged) {
    SingleInstance first(folder());
    ASSERT_TRUE(first.claim());
    std::vector<std::vector<std::string>> received;
    ASSERT_TRUE(first.listen(
        [&](std::vector<std::string> arguments) { received.push_back(std::move(arguments)); }));
    const std::vector<std::vector<std::string>> launches{
        {}, {"morlane-oauth://oauth?code=1"}, {"a b", "", "c"}};
    for (const auto& arguments : launches)
        EXPECT_TRUE(handOverFromAnotherLaunch(folder(), arguments));
    EXPECT_EQ(received, launches);
    // The socket is the user's alone.
    struct stat info {};
    ASSERT_EQ(::stat(first.socketPath().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(SingleInstanceTest, WithoutAnAnswerTheLaterLaunchGivesUpInTime) {
    SingleInstance first(folder());
    ASSERT_TRUE(first.claim());
    // Holding the lock but not listening: nobody answers.
    SingleInstance later(folder());
    EXPECT_FALSE(later.claim());
    // A lock held by a live instance is no error; error() is filled when the folder itself is
    // refused, as the AsRoot test checks.
    EXPECT_TRUE(later.error().isEmpty());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(later.handOver({}, 300));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(SingleInstanceTest, ALockLeftByAProcessThatDiedIsTakenOver) {
    // A process that has ended: its id is nobody's now.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForFinished(10000));
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    // The folder is made by hand because the lock must lie in it before the claim; with 0700 it
    // counts as private and is accepted.
    ASSERT_EQ(::mkdir(folder().toLocal8Bit().constData(), 0700), 0);
    QFile lock(folder() + QStringLiteral("/morlane.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // One line each for process id, application name and host name. The last two are those of the
    // running test, so the lock reads as one left on this machine by this program.
    lock.write(QByteArray::number(deadPid) + "\n" + QCoreApplication::applicationName().toUtf8() +
               "\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    // And the socket file it left behind.
    QFile stale(folder() + QStringLiteral("/morlane.socket"));
    // An ordinary empty file, not a socket, now occupies the path, and listen() below must still
    // succeed.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstance next(folder());
    ASSERT_TRUE(next.claim());
    std::vector<std::vector<std::string>> received;
    ASSERT_TRUE(next.listen([&](auto arguments) { received.push_back(arguments); }));
    EXPECT_TRUE(handOverFromAnotherLaunch(folder(), {"x"}));
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(SingleInstanceTest, AMessageThatIsNotOneOfOursIsDroppedUnanswered) {
    SingleInstance first(folder());
    ASSERT_TRUE(first.claim());
    int received = 0;
    ASSERT_TRUE(first.listen([&](auto) { ++received; }));
    auto answered = std::async(std::launch::async, [path = first.socketPath()] {
        // Made on the worker thread because a Qt socket belongs to the thread that creates it; the
        // waits below block that thread while the test thread serves the other end.
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(5000)) return QByteArray("no connection");
        // A huge length, then garbage.
        socket.write(QByteArray("\xff\xff\xff\xff garbage", 12));
        socket.waitForBytesWritten(5000);
        socket.waitForReadyRead(2000);
        return socket.readAll();
    });
    ASSERT_TRUE(test::runEventsUntil(
        [&] {
            return answered.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        },
        pumpLimitMs));
    EXPECT_TRUE(answered.get().isEmpty());
    EXPECT_EQ(received, 0);
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderOneOfTheUsersOwnIsUsedNeverTheSharedOne) {
    const auto cache = runtime.path() / "cache";
    test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
    test::ScopedEnv cacheHome("XDG_CACHE_HOME", cache.string());
    const QString folder = SingleInstance::defaultFolder();
    EXPECT_TRUE(folder.startsWith(QString::fromStdString(cache.string()) + QLatin1Char('/')))
        << folder.toStdString();

    SingleInstance first(folder);
    ASSERT_TRUE(first.claim()) << first.error().toStdString();
    ASSERT_TRUE(first.listen([](auto) {}));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_TRUE(QFile::exists(first.socketPath()));

    // The environment is read anew on each call, so the answer changes within one process. The
    // folder is only named here, not claimed.
    test::ScopedEnv someRuntime("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(SingleInstance::defaultFolder(), QStringLiteral("/run/user/4242"));
}

// Another user's folder and peer can only be made by root. The test desktop
// runs the tests as an ordinary user, where these skip; test.sh runs the
// suites named AsRoot once more as root.
using SingleInstanceAsRootTest = SingleInstanceTest;

TEST_F(SingleInstanceAsRootTest, AFolderThatIsNotPrivateIsRefusedAndNothingIsMadeInIt) {
    const uid_t someoneElse = 65534;
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's folder needs root";
    const struct {
        const char* what;
        mode_t mode;
        uid_t owner;
    } cases[] = {
        {"this user's, open to others", 0755, ::geteuid()},
        {"another user's, private to them", 0700, someoneElse},
        {"shared like the temporary folder", 01777, someoneElse},
    };
    // Each case breaks privacy in a different way: by mode alone, by owner alone, by both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir root;
        const QString folder = QString::fromStdString((root.path() / "made-first").string());
        const QByteArray name = folder.toLocal8Bit();
        ASSERT_EQ(::mkdir(name.constData(), 0700), 0);
        ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
        ASSERT_EQ(::chown(name.constData(), c.owner, c.owner), 0);

        SingleInstance instance(folder);
        EXPECT_FALSE(instance.claim());
        EXPECT_TRUE(instance.error().contains(folder)) << instance.error().toStdString();
        EXPECT_FALSE(instance.listen([](auto) {}));
        // Nobody to hand over to there: the program comes up on its own.
        EXPECT_TRUE(QDir(folder).isEmpty());
        // The mode is as before: the folder is refused, not repaired.
        EXPECT_EQ(modeOf(folder), c.mode);
    }
}

TEST_F(SingleInstanceAsRootTest, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "running a peer as another user needs root";
    SingleInstance first(folder());
    ASSERT_TRUE(first.claim());
    int received = 0;
    ASSERT_TRUE(first.listen([&](auto) { ++received; }));
    // The other user reaches the socket, as in a shared folder.
    ASSERT_EQ(::chmod(folder().toLocal8Bit().constData(), 0711), 0);
    // Connecting needs search permission on the folder and write permission on the socket.
    // Granting both leaves the refusal to a check of the peer itself.
    ASSERT_EQ(::chmod(first.socketPath().toLocal8Bit().constData(), 0777), 0);

    // Made before the fork: the child only makes system calls.
    const QByteArray path = first.socketPath().toLocal8Bit();
    const QByteArray message = framed({"morlane-oauth://oauth?code=forged"});
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group. Failures have their own exit codes, 3 to 5, and _exit runs none of the
        // destructors or exit handlers copied from the parent.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(4);
        if (::write(fd, message.constData(), static_cast<std::size_t>(message.size())) !=
            message.size())
            ::_exit(5);
        // Exit 0 means the acknowledging byte 0x06 came, 1 that the connection ended without it.
        char answer = 0;
        ::_exit(::read(fd, &answer, 1) == 1 && answer == '\x06' ? 0 : 1);
    }
    int status = 0;
    // Reaped once: the wait may ask again after the child has gone.
    bool reaped = false;
    // WNOHANG only polls, so the first instance goes on being served while the child blocks in
    // read() until it is answered or cut off.
    const bool ended = test::runEventsUntil(
        [&] { return reaped = reaped || ::waitpid(child, &status, WNOHANG) == child; },
        pumpLimitMs);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status));
    // 1: connected, and closed unanswered.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(received, 0);
}

TEST_F(SingleInstanceTest, ConnectionsBeyondTheCapAndOversizedMessagesAreCutOff) {
    // The connection time of a minute outlasts the 20-second pump limit, so a connection cut while
    // the test waits was cut for the cap or the size, not for time.
    SingleInstance first(
        folder(),
        {.connections = 4, .messageBytes = 1024, .connectionTime = std::chrono::minutes(1)});
    ASSERT_TRUE(first.claim());
    std::vector<std::vector<std::string>> received;
    ASSERT_TRUE(first.listen([&](auto arguments) { received.push_back(arguments); }));

    // Twenty connections, each holding an unfinished message.
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(std::make_unique<QLocalSocket>());
        clients.back()->connectToServer(first.socketPath());
        // 1000 bytes announced and 500 sent: each served connection holds 504 with the header and
        // stays open, waiting for the rest.
        clients.back()->write(header(1000) + QByteArray(500, 'x'));
    }
    const auto cut = [&](const std::vector<std::unique_ptr<QLocalSocket>>& sockets) {
        return std::count_if(sockets.begin(), sockets.end(), [](const auto& socket) {
            return socket->state() == QLocalSocket::UnconnectedState;
        });
    };
    // The highest load seen at a poll, so passing the cap on the way fails the test even when the
    // final numbers fit.
    SingleInstance::Load most;
    ASSERT_TRUE(test::runEventsUntil(
        [&] {
            const auto load = first.load();
            most.connections = std::max(most.connections, load.connections);
            most.bufferedBytes = std::max(most.bufferedBytes, load.bufferedBytes);
            return cut(clients) == 16 && load.connections == 4 && load.bufferedBytes == 4 * 504;
        },
        pumpLimitMs));
    EXPECT_EQ(most.connections, 4);
    EXPECT_EQ(most.bufferedBytes, 4 * 504);

    // Those served end; a later launch gets through again, with a message
    // of the largest size.
    for (auto& client : clients) client->abort();
    // The slots have to be free first, or the launch below could itself be beyond the cap.
    ASSERT_TRUE(test::runEventsUntil([&] { return first.load().connections == 0; }, pumpLimitMs));
    // 1023 characters leave one of the 1024 bytes for what the encoding adds.
    EXPECT_TRUE(handOverFromAnotherLaunch(folder(), {std::string(1023, 'a')}));
    EXPECT_EQ(received.size(), 1u);

    // A message over the size is not waited for, whatever follows.
    QLocalSocket oversized;
    oversized.connectToServer(first.socketPath());
    // One byte over the limit, with the body sent in full, so the cut is for the size and not for
    // missing data.
    oversized.write(header(1025) + QByteArray(1025, 'x'));
    ASSERT_TRUE(test::runEventsUntil(
        [&] {
            return oversized.state() == QLocalSocket::UnconnectedState &&
                   first.load().connections == 0;
        },
        pumpLimitMs));
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(SingleInstanceTest, AConnectionThatDoesNotFinishItsMessageInTimeIsCutOff) {
    SingleInstance first(folder(), {.connectionTime = std::chrono::milliseconds(200)});
    ASSERT_TRUE(first.claim());
    int received = 0;
    ASSERT_TRUE(first.listen([&](auto) { ++received; }));
    QLocalSocket slow;
    slow.connectToServer(first.socketPath());
    // Ninety of the hundred announced bytes never come, so the time limit has to end the
    // connection.
    slow.write(header(100) + QByteArray(10, 'x'));
    ASSERT_TRUE(test::runEventsUntil(
        [&] {
            return slow.state() == QLocalSocket::UnconnectedState && first.load().connections == 0;
        },
        pumpLimitMs));
    EXPECT_EQ(received, 0);
    // A launch that hands over at once is still answered.
    EXPECT_TRUE(handOverFromAnotherLaunch(folder(), {"x"}));
    EXPECT_EQ(received, 1);
}

}  // namespace
}  // namespace morlane
