#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryFile>

namespace morlane::test {

// A D-Bus message bus of the test's own (dbus-daemon with a session
// configuration that activates nothing), so a stand-in portal never meets the desktop's real one.
// Connections to it are made by name and dropped with the bus.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    QString address() const { return address_; }
    // A new connection to the bus under this name.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryFile config_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

}  // namespace morlane::test
