#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qt/IniDefaults.h"
#include "shell/core/CrashReports.h"
#include "store/AppDatabase.h"
#include "tests/app/RealProgram.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/DesktopTools.h"
#include "tests/support/qt/Screenshots.h"

namespace morlane {
namespace {

// The names of the tables, indexes and triggers of a database file.
std::set<std::string> schemaOf(const std::filesystem::path& file) {
    std::set<std::string> names;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT type || ' ' || name FROM sqlite_master", -1, &statement,
                           nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            names.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return names;
}

// The schema the store gives a new file of a version.
std::set<std::string> freshSchema(SqliteFileVersion version) {
    test::TempDir folder;
    const auto file = folder.path() / "fresh.sqlite";
    AppDatabase::open(file, version).reset();
    return schemaOf(file);
}

// Whether a process started by `parent` runs the web engine's helper
// program (its zygotes and renderers).
bool hasWebEngineChild(qint64 parent) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: the name may hold spaces and brackets.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        qint64 ppid = 0;
        rest >> state >> ppid;
        if (ppid != parent) continue;
        std::error_code error;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
        if (!error && exe.filename() == "QtWebEngineProcess") return true;
    }
    return false;
}

// The files of the libraries mapped into a process whose names hold one of
// `parts`.
std::set<std::string> mappedLibraries(qint64 pid, const std::vector<std::string>& parts) {
    std::set<std::string> found;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string name = std::filesystem::path(line.substr(slash)).filename().string();
        for (const auto& part : parts)
            if (name.find(part) != std::string::npos) found.insert(name);
    }
    return found;
}

using test::panelHotKeyIsHeldElsewhere;
using test::pollUntil;
using test::RealProgram;
using test::run;

TEST_F(RealProgram, MapsItsWindowMakesBothFilesAndQuitsCleanly) {
    start();
    const QString window = waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << program.readAllStandardError().constData();

    // An empty page shows no reply: the web engine is not started, now or
    // while the launch finishes.
    EXPECT_FALSE(pollUntil([&] { return hasWebEngineChild(program.processId()); }, 3000));
    // Nor is its library, or what it brings (Qt Quick, the web channel),
    // loaded: they cost the start about a second.
    const std::vector<std::string> engineParts{"WebEngine", "Quick", "WebChannel",
                                               "morlane_web_engine"};
    ASSERT_FALSE(mappedLibraries(program.processId(), {"libQt6Widgets"}).empty())
        << "the program's mapped files cannot be read";
    EXPECT_EQ(mappedLibraries(program.processId(), engineParts), std::set<std::string>{});

    // What a person sees, for the screenshots folder.
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window.toULongLong());
    test::saveScreenshot(shot.toImage(), QStringLiteral("morlane-start-window"));

    EXPECT_EQ(schemaOf(documents() / "gpt.sqlite"), freshSchema(SqliteFileVersion::v1));
    EXPECT_EQ(schemaOf(documents() / "gptv3.sqlite"), freshSchema(SqliteFileVersion::v3));
    EXPECT_TRUE(std::filesystem::exists(home.path() / "config" / "morlane" / "settings.ini"));

    // A session ending (or Ctrl+C) quits in order, like closing the window.
    program.terminate();
    expectCleanExit();
}

// The launcher's Settings action starts the program with "--settings":
// the first start opens the settings window too, beside its panel.
TEST_F(RealProgram, AFirstStartWithSettingsOpensTheSettingsWindow) {
    start({}, {QStringLiteral("--settings")});
    ASSERT_FALSE(waitForWindow().isEmpty()) << program.readAllStandardError().constData();
    const QString pid = QString::number(program.processId());
    const auto settingsWindow = [&] {
        return run(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--all"),
                    QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid,
                    QStringLiteral("--name"), QStringLiteral("^(General|Account)$")},
                   10000);
    };
    EXPECT_TRUE(pollUntil([&] { return !settingsWindow().isEmpty(); }))
        << windowsOfProgram().toStdString();
    program.terminate();
    expectCleanExit();
}

TEST_F(RealProgram, AClickElsewhereHidesThePanelAndALaterStartShowsItAgain) {
    start();
    const QString window = waitForWindow();
    ASSERT_FALSE(window.isEmpty());
    // A click into another program's window, away from the centred panel.
    QProcess other;
    other.start(QStringLiteral("xterm"),
                {QStringLiteral("-geometry"), QStringLiteral("40x10+0+0"), QStringLiteral("-title"),
                 QStringLiteral("other-program")});
    ASSERT_TRUE(other.waitForStarted(10000));
    ASSERT_FALSE(test::findWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                    QStringLiteral("^other-program$")})
                     .isEmpty());
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("40"), QStringLiteral("40"),
         QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(pollUntil([&] { return !isMapped(window); }));
    EXPECT_EQ(program.state(), QProcess::Running);
    // A later start without arguments calls the panel up again and leaves.
    EXPECT_EQ(launchAgain({}), 0);
    EXPECT_TRUE(pollUntil([&] { return isMapped(window); }));
    other.kill();
    other.waitForFinished(5000);
    program.terminate();
    expectCleanExit();
}

TEST_F(RealProgram, ThePanelsHotKeyHidesAndShowsItFromAnyWindow) {
    start();
    const QString window = waitForWindow();
    ASSERT_FALSE(window.isEmpty());
    // The keys are grabbed once the panel is up.
    ASSERT_TRUE(pollUntil(panelHotKeyIsHeldElsewhere)) << "the program holds no hot key";
    // Pressed with another program's window focused, as a person would.
    QProcess other;
    other.start(QStringLiteral("xterm"),
                {QStringLiteral("-geometry"), QStringLiteral("40x10+0+0"), QStringLiteral("-title"),
                 QStringLiteral("hot-key-typist")});
    ASSERT_TRUE(other.waitForStarted(10000));
    const QString typist =
        test::findWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                           QStringLiteral("^hot-key-typist$")})
            .value(0);
    ASSERT_FALSE(typist.isEmpty());
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), typist});
    // The terminal's focus hid the floating panel; each press toggles it.
    EXPECT_TRUE(pollUntil([&] { return !isMapped(window); }));
    for (const bool mapped : {true, false, true}) {
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+space")});
        EXPECT_TRUE(pollUntil([&] { return isMapped(window) == mapped; }))
            << (mapped ? "not shown" : "not hidden");
    }
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window.toULongLong());
    test::saveScreenshot(shot.toImage(), QStringLiteral("morlane-hot-key-panel"));
    other.kill();
    other.waitForFinished(5000);
    program.terminate();
    expectCleanExit();
    // Its keys went with it.
    EXPECT_FALSE(panelHotKeyIsHeldElsewhere());
}

// A crash leaves a report that a later start sends, but only to a collector
// set up with its secret: a start without one (or without its secret) sends
// nothing and keeps the report.
TEST_F(RealProgram, ACrashIsReportedAtALaterStartOnlyToACollectorSetUpForIt) {
    test::LoopbackServer collector;
    collector.route("POST", "/crashes", test::LoopbackServer::Reply::json("{}"));
    const auto crashes = home.path() / "state" / "morlane" / "crashes";

    start();
    ASSERT_FALSE(waitForWindow().isEmpty());
    ::kill(static_cast<pid_t>(program.processId()), SIGSEGV);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    const auto reports = CrashReports::pending(crashes);
    ASSERT_EQ(reports.size(), 1u);
    std::ifstream file(reports[0]);
    const std::string report{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(report.find("signal: " + std::to_string(SIGSEGV) + "\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("version: "), std::string::npos) << report;

    struct Row {
        const char* what;
        std::string url;
        std::string secret;
        bool sent;
    };
    const std::string address = collector.baseUrl() + "/crashes";
    const Row rows[] = {{"no collector", "", "", false},
                        {"a collector without its secret", address, "", false},
                        {"a secret without a collector", "", "s3cret", false},
                        {"a collector with its secret", address, "s3cret", true}};
    for (const auto& row : rows) {
        {
            IniDefaults settings(QString::fromStdString(
                (home.path() / "config" / "morlane" / "settings.ini").string()));
            settings.set(CrashReports::urlKey(), row.url);
            settings.set(CrashReports::secretKey(), row.secret);
        }
        start();
        ASSERT_FALSE(waitForWindow().isEmpty()) << row.what;
        // The reports go out as the launch finishes, before the hot keys
        // are taken.
        ASSERT_TRUE(pollUntil(panelHotKeyIsHeldElsewhere)) << row.what;
        if (row.sent) {
            ASSERT_TRUE(collector.waitForRequests(1)) << row.what;
            EXPECT_TRUE(pollUntil([&] { return CrashReports::pending(crashes).empty(); }))
                << row.what;
        }
        program.terminate();
        expectCleanExit();
        if (!row.sent) {
            EXPECT_TRUE(collector.requests().empty()) << row.what;
            EXPECT_EQ(CrashReports::pending(crashes), reports) << row.what;
        }
    }
    const auto requests = collector.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer s3cret");
    EXPECT_EQ(requests[0].body, report);
}

TEST_F(RealProgram, ALaterStartHandsItsLinkOverAndLeaves) {
    start();
    ASSERT_FALSE(waitForWindow().isEmpty());
    for (const char* link :
         {"morlane-oauth://oauth?code=1", "morlane-oauth://other?code=1", "https://example.org/"}) {
        QByteArray errors;
        EXPECT_EQ(launchAgain({QString::fromLatin1(link)}, &errors), 0) << link;
        // The one-time code is never written out.
        EXPECT_FALSE(errors.contains("code=1")) << errors.constData();
    }
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    expectCleanExit();
    EXPECT_FALSE(program.readAllStandardOutput().contains("code=1"));
}

TEST_F(RealProgram, AStartAfterAKilledOneTakesOverAndRegistersWithTheDesktop) {
    start();
    ASSERT_FALSE(waitForWindow().isEmpty());
    program.kill();
    program.waitForFinished(10000);
    start();
    EXPECT_FALSE(waitForWindow().isEmpty()) << program.readAllStandardError().constData();
    const auto entry = home.path() / "data" / "applications" / "morlane.desktop";
    ASSERT_TRUE(std::filesystem::exists(entry));
    EXPECT_FALSE(
        run(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("desktop-file-validate '%1' && echo valid")
                                       .arg(QString::fromStdString(entry.string()))})
            .isEmpty());
    // The desktop opens a callback link with the running program, which
    // takes it and stays the only one.
    QProcess open;
    open.setProcessEnvironment(environment);
    open.start(QStringLiteral("gio"),
               {QStringLiteral("open"), QStringLiteral("morlane-oauth://oauth?code=2")});
    ASSERT_TRUE(open.waitForFinished(30000));
    EXPECT_EQ(open.exitCode(), 0) << open.readAllStandardError().constData();
    // The start gio made hands the link over and leaves; quitting before
    // that would leave it to become the running program.
    // (It may not have been made yet when gio returns.)
    QElapsedTimer clock;
    clock.start();
    bool seen = false;
    EXPECT_TRUE(pollUntil(
        [&] {
            const bool running = !otherStarts().empty();
            seen = seen || running;
            return !running && (seen || clock.elapsed() > 3000);
        },
        30000));
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    expectCleanExit();
}

TEST_F(RealProgram, WithoutASecretServiceItStartsAndSaysWhy) {
    QProcessEnvironment noBus;
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                 QStringLiteral("unix:path=/nonexistent/morlane-no-bus"));
    start(noBus);
    const QString window = waitForWindow();
    ASSERT_FALSE(window.isEmpty());
    // The error toast's red bell shows over the window for a few seconds.
    QImage shot;
    bool toastSeen = false;
    for (int tries = 0; tries < 25 && !toastSeen; ++tries) {
        shot = QGuiApplication::primaryScreen()->grabWindow(window.toULongLong()).toImage();
        for (int y = 0; y < shot.height() && !toastSeen; ++y)
            for (int x = 0; x < shot.width() && !toastSeen; ++x) {
                const QColor c = shot.pixelColor(x, y);
                toastSeen = c.red() > 200 && c.green() < 100 && c.blue() < 100;
            }
        if (!toastSeen) QThread::msleep(100);
    }
    test::saveScreenshot(shot, QStringLiteral("app-without-secret-service"));
    EXPECT_TRUE(toastSeen) << "no error toast over the window";
    program.terminate();
    expectCleanExit();
    const QByteArray said = program.readAllStandardOutput();
    EXPECT_TRUE(said.contains("Saved keys could not be read from the keychain:"))
        << said.constData();
    EXPECT_TRUE(said.contains("OpenAIKey")) << said.constData();
}

}  // namespace
}  // namespace morlane
