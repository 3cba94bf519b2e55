#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>
#include <filesystem>
#include <vector>

#include "tests/support/TempDir.h"

namespace morlane::test {

// Runs a tool of the test desktop and gives its output; empty on failure.
QString run(const QString& program, const QStringList& arguments, int limitMs = 30000);

// The environment of a new user of the program: home, XDG folders and a
// private runtime folder (made here) in `root`, on the desktop's display
// rather than offscreen, then `extra` on top.
QProcessEnvironment newUserEnvironment(const std::filesystem::path& root,
                                       const QProcessEnvironment& extra = {});

// Whether another X client holds Ctrl+Alt+Space: this one's grab of it is
// refused. (Taken and let go at once when it is free.)
bool panelHotKeyIsHeldElsewhere();

// Looks every 100 ms, without running this program's events, until
// `condition` holds or `milliseconds` have passed; whether it held. For
// the state of the program under test, which runs in a process of its own.
// A condition that held is not asked again: one that records what it saw
// (a window found) keeps what it saw then.
template <class Condition>
[[nodiscard]] bool pollUntil(Condition condition, int milliseconds = 20000) {
    for (int waited = 0;; waited += 100) {
        if (condition()) return true;
        if (waited >= milliseconds) return false;
        QThread::msleep(100);
    }
}

// The real program, started as a new user on this desktop: its own home
// and XDG folders in a temporary folder.
class RealProgram : public ::testing::Test {
protected:
    void start(const QProcessEnvironment& extra = {}, const QStringList& arguments = {});

    // A later start of the program by the same user; its exit code, or -1
    // when it did not end in time.
    int launchAgain(const QStringList& arguments, QByteArray* errors = nullptr);

    bool isMapped(const QString& window);

    // The id of the program's panel, once the desktop has mapped it.
    QString waitForWindow();

    void expectCleanExit();

    std::filesystem::path documents() const {
        return home.path() / "home" / "Documents" / "com.veldarine.gpt";
    }

    // Starts of the program by this test's user other than `program`:
    // those the desktop made (`gio open`), found by their executable and
    // runtime folder.
    std::vector<pid_t> otherStarts() const;

    QString windowsOfProgram();

    void TearDown() override;

    TempDir home;
    QProcess program;
    QProcessEnvironment environment;
};

}  // namespace morlane::test
