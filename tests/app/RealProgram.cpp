#include "tests/app/RealProgram.h"

#include <QElapsedTimer>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/qt/X11KeyGrabber.h"

namespace morlane::test {

QString run(const QString& program, const QStringList& arguments, int limitMs) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(limitMs) || tool.exitCode() != 0) return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

namespace {

// The key codes that carry `keysym` in the server's keyboard mapping.
std::vector<xcb_keycode_t> keycodesOf(xcb_connection_t* connection, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::vector<xcb_keycode_t> codes;
    auto* mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
    if (!mapping) return codes;
    const int perCode = mapping->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping);
    for (int i = 0; perCode > 0 && i < length; ++i)
        if (syms[i] == keysym) codes.push_back(xcb_keycode_t(setup->min_keycode + i / perCode));
    std::free(mapping);
    return codes;
}

}  // namespace

// Each grab goes out together with its release, so the server reads both
// at once: were the test's grab held until this process next ran (seconds
// on a busy machine), the program's own grab as its start finishes could
// meet it and be refused, leaving the program without its key.
bool panelHotKeyIsHeldElsewhere() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool held = false;
    if (!xcb_connection_has_error(connection)) {
        const auto modifiers =
            std::uint16_t(XCB_MOD_MASK_CONTROL | X11KeyGrabber(connection).altMask());
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        std::vector<xcb_void_cookie_t> grabs;
        for (const xcb_keycode_t code : keycodesOf(connection, 0x20 /* space */)) {
            grabs.push_back(xcb_grab_key_checked(connection, 1, root, modifiers, code,
                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            xcb_ungrab_key(connection, code, root, modifiers);
        }
        xcb_flush(connection);
        for (const auto cookie : grabs)
            if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
                held = true;
                std::free(error);
            }
    }
    xcb_disconnect(connection);
    return held;
}

QProcessEnvironment newUserEnvironment(const std::filesystem::path& root,
                                       const QProcessEnvironment& extra) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString folder = QString::fromStdString(root.string());
    environment.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder + QStringLiteral("/state"));
    // Each test's program is the first of its user: its own runtime
    // folder holds the single-instance lock.
    std::filesystem::create_directories(root / "runtime");
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/runtime"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const auto& key : extra.keys()) environment.insert(key, extra.value(key));
    return environment;
}

void RealProgram::start(const QProcessEnvironment& extra, const QStringList& arguments) {
    environment = newUserEnvironment(home.path(), extra);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(MORLANE_EXECUTABLE), arguments);
    ASSERT_TRUE(program.waitForStarted(10000));
}

int RealProgram::launchAgain(const QStringList& arguments, QByteArray* errors) {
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

bool RealProgram::isMapped(const QString& window) {
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
        .contains(QStringLiteral("IsViewable"));
}

// xdotool gives up with an X error when a window it is looking at goes away
// meanwhile (other tests open and close theirs beside this one), so an
// empty answer is asked again until the program has had its time. The tray
// icon's window carries the program's name too: the panel is the large one,
// and it may come up after the icon. Without --all, xdotool takes a window
// matching either condition: the panel of another program, or of one just
// killed whose window the server still holds.
QString RealProgram::waitForWindow() {
    const QString pid = QString::number(program.processId());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 40000 && program.state() == QProcess::Running) {
        const QString found = run(
            QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), pid, QStringLiteral("--name"), QStringLiteral("^Morlane$")},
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

void RealProgram::expectCleanExit() {
    ASSERT_TRUE(program.waitForFinished(20000)) << "still running";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray errors = program.readAllStandardError();
    EXPECT_FALSE(errors.contains("runtime error")) << errors.constData();
    EXPECT_FALSE(errors.contains("AddressSanitizer")) << errors.constData();
}

std::vector<pid_t> RealProgram::otherStarts() const {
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

// The program's windows and whether each is on the screen, for a failure
// message.
QString RealProgram::windowsOfProgram() {
    QString listed;
    QProcess search;
    search.start(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
         QString::number(program.processId()), QStringLiteral("--name"), QStringLiteral(".*")});
    search.waitForFinished(30000);
    const QString found = QString::fromUtf8(search.readAllStandardOutput()).trimmed();
    // An empty list is no proof of no window: xdotool also ends so when a
    // window goes away under it.
    if (found.isEmpty())
        return QStringLiteral("none found; xdotool said: ") +
               QString::fromUtf8(search.readAllStandardError()).trimmed() + QLatin1Char('\n');
    for (const QString& id : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        listed +=
            id + QStringLiteral(": ") +
            info.section(QStringLiteral("Map State: "), 1, 1).section(QLatin1Char('\n'), 0, 0) +
            QStringLiteral(" ") +
            info.section(QStringLiteral("-geometry "), 1, 1).section(QLatin1Char('\n'), 0, 0) +
            QLatin1Char('\n');
    }
    return listed;
}

void RealProgram::TearDown() {
    // The process's state is only brought up to date by a wait: a program
    // that ended by itself during the test still counts as running here.
    if (HasFailure() && program.state() == QProcess::Running && program.waitForFinished(500))
        std::cerr << "The program ended during the test: "
                  << (program.exitStatus() == QProcess::CrashExit
                          ? std::string("it crashed")
                          : "exit code " + std::to_string(program.exitCode()))
                  << "\n";
    if (HasFailure() && program.state() == QProcess::Running)
        std::cerr << "The program's windows:\n" << windowsOfProgram().toStdString();
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
    }
    // What the program said helps to tell why a test failed.
    if (HasFailure())
        std::cerr << "The program's errors:\n" << program.readAllStandardError().toStdString();
    // A start that outlived its test would hold the hot keys and cover the
    // next test's panel with its own.
    for (pid_t stray : otherStarts()) ::kill(stray, SIGKILL);
}

}  // namespace morlane::test
