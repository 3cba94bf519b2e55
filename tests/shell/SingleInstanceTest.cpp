#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSysInfo>
#include <future>

#include "shell/SingleInstance.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

// Runs a later launch's hand-over on a thread of its own while this thread
// serves the first instance's event loop; its result, or false after the
// bound.
[[nodiscard]] bool handOverFromAnotherLaunch(const QString& folder,
                                             std::vector<std::string> arguments) {
    auto handed = std::async(std::launch::async, [folder, arguments] {
        SingleInstance later(folder);
        return !later.claim() && later.handOver(arguments);
    });
    QDeadlineTimer bound(20000);
    while (handed.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return handed.wait_for(std::chrono::seconds(1)) == std::future_status::ready && handed.get();
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QString folder() const { return QString::fromStdString(runtime.path().string()); }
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
    QFile lock(folder() + QStringLiteral("/morlane.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(deadPid) + "\n" + QCoreApplication::applicationName().toUtf8() +
               "\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    // And the socket file it left behind.
    QFile stale(folder() + QStringLiteral("/morlane.socket"));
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
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(5000)) return QByteArray("no connection");
        // A huge length, then garbage.
        socket.write(QByteArray("\xff\xff\xff\xff garbage", 12));
        socket.waitForBytesWritten(5000);
        socket.waitForReadyRead(2000);
        return socket.readAll();
    });
    QDeadlineTimer bound(20000);
    while (answered.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(answered.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_TRUE(answered.get().isEmpty());
    EXPECT_EQ(received, 0);
}

}  // namespace
}  // namespace morlane
