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

#include "platform/qt/IniDefaults.h"
#include "platform/qt/X11KeyGrabber.h"
#include "shell/core/CrashReports.h"
#include "store/AppDatabase.h"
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

// Runs a tool of the test desktop and gives its output; empty on failure.
QString run(const QString& program, const QStringList& arguments, int limitMs = 30000) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(limitMs) || tool.exitCode() != 0) return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// Whether another X client holds Ctrl+Alt+Space: this one's grab of it is
// refused. (Taken and let go at once when it is free.)
bool panelHotKeyIsHeldElsewhere() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool held = false;
    if (!xcb_connection_has_error(connection)) {
        X11KeyGrabber grabber(connection);
        const X11Chord chord{0x20 /* space */,
                             std::uint16_t(XCB_MOD_MASK_CONTROL | grabber.altMask())};
        held = !grabber.grab(chord);
        if (!held) grabber.ungrab(chord);
    }
    xcb_disconnect(connection);
    return held;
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

// The real program, started as a new user on this desktop: its own home
// and XDG folders in a temporary folder.
class RealProgram : public ::testing::Test {
protected:
    void start(const QProcessEnvironment& extra = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString root = QString::fromStdString(home.path().string());
        environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
        // Each test's program is the first of its user: its own runtime
        // folder holds the single-instance lock.
        std::filesystem::create_directories(home.path() / "runtime");
        std::filesystem::permissions(home.path() / "runtime", std::filesystem::perms::owner_all);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (const auto& key : extra.keys()) environment.insert(key, extra.value(key));
        this->environment = environment;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(MORLANE_EXECUTABLE), {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    // A later start of the program by the same user; its exit code, or -1
    // when it did not end in time.
    int launchAgain(const QStringList& arguments, QByteArray* errors = nullptr) {
        QProcess later;
        later.setProcessEnvironment(environment);
        later.start(QStringLiteral(MORLANE_EXECUTABLE), arguments);
        if (!later.waitForFinished(30000)) {
            later.kill();
            later.waitForFinished(5000);
            return -1;
        }
        if (errors) *errors = later.readAllStandardError();
        return later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1;
    }

    bool isMapped(const QString& window) {
        return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
            .contains(QStringLiteral("IsViewable"));
    }

    template <class Condition>
    bool waitUntil(Condition condition, int milliseconds = 20000) {
        for (int waited = 0; waited < milliseconds && !condition(); waited += 100)
            QThread::msleep(100);
        return condition();
    }

    // The id of the program's panel, once the desktop has mapped it.
    // xdotool gives up with an X error when a window it is looking at goes
    // away meanwhile (other tests open and close theirs beside this one), so
    // an empty answer is asked again until the program has had its time. The
    // tray icon's window carries the program's name too: the panel is the
    // large one, and it may come up after the icon. Without --all, xdotool
    // takes a window matching either condition: the panel of another
    // program, or of one just killed whose window the server still holds.
    QString waitForWindow() {
        const QString pid = QString::number(program.processId());
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 40000 && program.state() == QProcess::Running) {
            const QString found = run(QStringLiteral("xdotool"),
                                      {QStringLiteral("search"), QStringLiteral("--all"),
                                       QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                       pid, QStringLiteral("--name"), QStringLiteral("^Morlane$")},
                                      10000);
            for (const QString& id : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
                const QString width =
                    info.section(QStringLiteral("Width: "), 1, 1).section(QLatin1Char('\n'), 0, 0);
                if (width.toInt() >= 200) return id;
            }
            QThread::msleep(100);
        }
        return {};
    }

    void expectCleanExit() {
        ASSERT_TRUE(program.waitForFinished(20000)) << "still running";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        const QByteArray errors = program.readAllStandardError();
        EXPECT_FALSE(errors.contains("runtime error")) << errors.constData();
        EXPECT_FALSE(errors.contains("AddressSanitizer")) << errors.constData();
    }

    std::filesystem::path documents() const {
        return home.path() / "home" / "Documents" / "com.veldarine.gpt";
    }

    // Starts of the program by this test's user other than `program`:
    // those the desktop made (`gio open`), found by their executable and
    // runtime folder.
    std::vector<pid_t> otherStarts() const {
        const std::string runtime = "XDG_RUNTIME_DIR=" + (home.path() / "runtime").string();
        std::vector<pid_t> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::error_code error;
            const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
            if (error || exe != std::filesystem::path(MORLANE_EXECUTABLE)) continue;
            const auto pid = static_cast<pid_t>(std::stoi(entry.path().filename()));
            if (pid == static_cast<pid_t>(program.processId())) continue;
            std::ifstream environment(entry.path() / "environ");
            for (std::string variable; std::getline(environment, variable, '\0');)
                if (variable == runtime) found.push_back(pid);
        }
        return found;
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        // A start that outlived its test would hold the hot keys and cover
        // the next test's panel with its own.
        for (pid_t stray : otherStarts()) ::kill(stray, SIGKILL);
    }

    test::TempDir home;
    QProcess program;
    QProcessEnvironment environment;
};

TEST_F(RealProgram, MapsItsWindowMakesBothFilesAndQuitsCleanly) {
    start();
    const QString window = waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << program.readAllStandardError().constData();

    // An empty page shows no reply: the web engine is not started, now or
    // while the launch finishes.
    EXPECT_FALSE(waitUntil([&] { return hasWebEngineChild(program.processId()); }, 3000));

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
    EXPECT_TRUE(waitUntil([&] { return !isMapped(window); }));
    EXPECT_EQ(program.state(), QProcess::Running);
    // A later start without arguments calls the panel up again and leaves.
    EXPECT_EQ(launchAgain({}), 0);
    EXPECT_TRUE(waitUntil([&] { return isMapped(window); }));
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
    ASSERT_TRUE(waitUntil(panelHotKeyIsHeldElsewhere)) << "the program holds no hot key";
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
    EXPECT_TRUE(waitUntil([&] { return !isMapped(window); }));
    for (const bool mapped : {true, false, true}) {
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+space")});
        EXPECT_TRUE(waitUntil([&] { return isMapped(window) == mapped; }))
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
        ASSERT_TRUE(waitUntil(panelHotKeyIsHeldElsewhere)) << row.what;
        if (row.sent) {
            ASSERT_TRUE(collector.waitForRequests(1)) << row.what;
            EXPECT_TRUE(waitUntil([&] { return CrashReports::pending(crashes).empty(); }))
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
    EXPECT_TRUE(waitUntil(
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
