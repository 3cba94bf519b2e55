/*
 * Starts a session bus on a socket in the test's folder, then a keyring daemon on that bus, and
 * points this process at the bus once the secret service answers there. The order is fixed: the
 * daemon needs the address the bus prints, and the process's own environment is changed last. The
 * first step that fails ends the constructor and is named in failure_.
 */
#include "tests/app/PrivateSecretService.h"

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>

namespace morlane::test {

PrivateSecretService::PrivateSecretService(const std::filesystem::path& folder) {
    const auto runtime = folder / "runtime";
    std::filesystem::create_directories(runtime);
    // A runtime directory is expected to be open to its owner alone, whatever the umask left.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const QString bus = QString::fromStdString((runtime / "bus").string());
    bus_.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
         QStringLiteral("--address=unix:path=") + bus, QStringLiteral("--print-address=1")});
    // The address comes as one line once the bus listens.
    QDeadlineTimer listening(10000);
    bool started = bus_.waitForStarted(10000);
    // A read may bring only part of the line, so each round waits for what is left of the ten
    // seconds.
    while (started && !bus_.canReadLine() && !listening.hasExpired())
        bus_.waitForReadyRead(int(std::max<qint64>(listening.remainingTime(), 1)));
    if (!started || !bus_.canReadLine()) {
        failure_ = "the session bus";
        return;
    }
    // The daemon may add to the address it was given, so the printed one is used, without its line
    // end.
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();

    // For the keyring only: its sockets and its stored keys stay inside the folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       QString::fromStdString((folder / "keyring-data").string()));
    keyring_.setProcessEnvironment(environment);
    // "--unlock" reads the new login keyring's password from standard input.
    keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                    QStringLiteral("--components=secrets")});
    if (!keyring_.waitForStarted(10000)) {
        failure_ = "the secret service";
        return;
    }
    // (Written out here: no event loop turns meanwhile.)
    keyring_.write("\n");
    keyring_.waitForBytesWritten(5000);
    // Ends the daemon's input, so that it does not wait for more of the password.
    keyring_.closeWriteChannel();
    // A started daemon is not on the bus at once. Each question may itself take up to five
    // seconds, so the limit is approximate.
    QDeadlineTimer limit(30000);
    while (!secretServiceAnswers() && !limit.hasExpired()) QThread::msleep(50);
    if (!secretServiceAnswers()) {
        failure_ = "the secret service: " + keyring_.readAllStandardError().toStdString();
        return;
    }
    // Left empty when the variable was not set, which differs from being set to nothing.
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        previousAddress_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
}

PrivateSecretService::~PrivateSecretService() {
    if (previousAddress_)
        qputenv("DBUS_SESSION_BUS_ADDRESS", *previousAddress_);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The keyring is a client of the bus, so it goes first.
    for (QProcess* process : {&keyring_, &bus_}) {
        if (process->state() == QProcess::NotRunning) continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

// Asks the bus itself who owns the service's name. Without an owner the bus replies with an error
// and dbus-send exits with a code other than 0; the question does not start a service.
bool PrivateSecretService::secretServiceAnswers() const {
    QProcess ask;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Given explicitly, since the constructor asks before this process's own variable is changed.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    ask.setProcessEnvironment(environment);
    ask.start(
        QStringLiteral("dbus-send"),
        {QStringLiteral("--session"), QStringLiteral("--print-reply"),
         QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
         QStringLiteral("org.freedesktop.DBus.GetNameOwner"),
         QStringLiteral("string:org.freedesktop.secrets")});
    return ask.waitForFinished(5000) && ask.exitStatus() == QProcess::NormalExit &&
           ask.exitCode() == 0;
}

}  // namespace morlane::test
