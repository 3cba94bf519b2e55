#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <filesystem>

#include "tests/app/RealProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/WestonSession.h"

// The real program on each kind of desktop session: later starts with
// --toggle-panel, --show-panel and --hide-panel move the panel of the
// running one (what a desktop shortcut runs where no key can be grabbed);
// on a Wayland session (weston's headless back end with XWayland) the panel
// maps through XWayland; with no display at all it says why and leaves.
namespace morlane {
namespace {

// Runs a tool on the given X display and gives its output; empty on failure.
QString runOn(const QString& display, const QString& program, const QStringList& arguments) {
    QProcess tool;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

using test::pollUntil;

// The program started as a new user, with its own home and XDG folders.
class SessionProgram : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("MORLANE_TEST_DESKTOP"))
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
    }

    QProcessEnvironment environmentWith(const QProcessEnvironment& extra) const {
        return test::newUserEnvironment(home.path(), extra);
    }

    void start(const QProcessEnvironment& environment) {
        this->environment = environment;
        display = environment.value(QStringLiteral("DISPLAY"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(MORLANE_EXECUTABLE), {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    int launchAgain(const QStringList& arguments) {
        QProcess later;
        later.setProcessEnvironment(environment);
        later.start(QStringLiteral(MORLANE_EXECUTABLE), arguments);
        if (!later.waitForFinished(30000)) {
            later.kill();
            later.waitForFinished(5000);
            return -1;
        }
        return later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1;
    }

    bool isMapped(const QString& window) {
        return runOn(display, QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
            .contains(QStringLiteral("IsViewable"));
    }

    // The program's panel (the large window of its process named Morlane).
    QString waitForPanel() {
        const QString pid = QString::number(program.processId());
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 40000 && program.state() == QProcess::Running) {
            const QString found =
                runOn(display, QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--all"),
                       QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid,
                       QStringLiteral("--name"), QStringLiteral("^Morlane$")});
            for (const QString& id : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QString info =
                    runOn(display, QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
                const QString width =
                    info.section(QStringLiteral("Width: "), 1, 1).section(QLatin1Char('\n'), 0, 0);
                if (width.toInt() >= 200) return id;
            }
            QThread::msleep(100);
        }
        return {};
    }

    // Later starts move the panel both ways, whatever it showed before.
    void expectLaterStartsMoveThePanel(const QString& window) {
        struct Step {
            const char* argument;
            bool mapped;
        };
        const Step steps[] = {{"--toggle-panel", false}, {"--toggle-panel", true},
                              {"--hide-panel", false},   {"--hide-panel", false},
                              {"--show-panel", true},    {"--show-panel", true}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.argument);
            EXPECT_EQ(launchAgain({QString::fromLatin1(step.argument)}), 0);
            EXPECT_TRUE(pollUntil([&] { return isMapped(window) == step.mapped; }));
        }
        EXPECT_EQ(program.state(), QProcess::Running);
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(20000)) {
                program.kill();
                program.waitForFinished(5000);
            }
        }
    }

    test::TempDir home;
    QProcess program;
    QProcessEnvironment environment;
    QString display;
};

TEST_F(SessionProgram, OnX11LaterStartsToggleShowAndHideThePanel) {
    start(environmentWith({}));
    const QString panel = waitForPanel();
    ASSERT_FALSE(panel.isEmpty());
    expectLaterStartsMoveThePanel(panel);
}

TEST_F(SessionProgram, OnWaylandThePanelMapsThroughXWaylandAndLaterStartsMoveIt) {
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        GTEST_SKIP() << "weston is not installed";
    test::WestonSession wayland;
    ASSERT_TRUE(wayland.isRunning()) << "weston gave no X display";
    QProcessEnvironment session;
    session.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland.socket());
    session.insert(QStringLiteral("DISPLAY"), wayland.xDisplay());
    session.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    auto environment = environmentWith(session);
    // The compositor's socket lives in its runtime folder.
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland.socketPath());
    start(environment);
    const QString panel = waitForPanel();
    ASSERT_FALSE(panel.isEmpty()) << program.readAllStandardError().constData();
    expectLaterStartsMoveThePanel(panel);
}

TEST_F(SessionProgram, WithoutAnyDisplayItSaysWhyAndLeavesWithoutACrash) {
    struct Case {
        const char* what;
        const char* wayland;  // WAYLAND_DISPLAY, empty for none
        const char* mentions;
    };
    const Case cases[] = {{"no session", "", "DISPLAY"},
                          {"Wayland without XWayland", "wayland-none", "XWayland"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto environment = environmentWith({});
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (*c.wayland)
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.wayland));
        QProcess alone;
        alone.setProcessEnvironment(environment);
        alone.start(QStringLiteral(MORLANE_EXECUTABLE), {});
        ASSERT_TRUE(alone.waitForFinished(30000));
        EXPECT_EQ(alone.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(alone.exitCode(), 1);
        const QByteArray said = alone.readAllStandardError();
        EXPECT_TRUE(said.contains(c.mentions)) << said.constData();
        // Not a crash: no report waits for the next start.
        const auto crashes = home.path() / "state" / "morlane" / "crashes";
        EXPECT_TRUE(!std::filesystem::exists(crashes) || std::filesystem::is_empty(crashes));
    }
}

}  // namespace
}  // namespace morlane
