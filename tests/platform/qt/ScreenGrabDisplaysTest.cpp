#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "tests/platform/qt/ColourPatches.h"

extern char** environ;

// Grabs on X displays of the test's own, made the way a case needs them: a
// server without the shared-memory extension, one reached over TCP as a
// remote one is, a desktop scaled twice. A
// probe program on each display shows colour patches on every screen, grabs
// each screen both ways and reports what it saw.
//
// (A second screen beside the first would need RandR monitors, which the
// toolkit builds its screens from; Xvfb takes no monitors of a client's.
// Regions away from the root's corner are read in the test-desktop tests.)
namespace morlane {
namespace {

// An Xvfb server of the test's own, gone with the object.
class PrivateDisplay {
public:
    // `host`: reached through TCP on that host rather than a local socket.
    PrivateDisplay(const std::vector<std::string>& extra, const std::string& host) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        std::vector<std::string> words = {"Xvfb",    "-displayfd", std::to_string(ready[1]),
                                          "-screen", "0",          "1280x800x24"};
        words.push_back(host.empty() ? "-nolisten" : "-listen");
        words.push_back("tcp");
        words.insert(words.end(), extra.begin(), extra.end());
        std::vector<char*> arguments;
        for (auto& word : words) arguments.push_back(word.data());
        arguments.push_back(nullptr);
        if (::posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, arguments.data(), environ) != 0)
            pid_ = -1;
        ::close(ready[1]);
        // The server writes its display number once it takes connections.
        pollfd wait{ready[0], POLLIN, 0};
        std::string number;
        char c = 0;
        while (pid_ > 0 && ::poll(&wait, 1, 15000) == 1 && ::read(ready[0], &c, 1) == 1 &&
               c != '\n')
            number += c;
        ::close(ready[0]);
        if (number.empty()) return;
        if (!host.empty() && !allowLoopback(":" + number)) return;
        name_ = QString::fromStdString(host + ":" + number);
    }
    ~PrivateDisplay() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // "[host]:<n>", or empty when the server did not start.
    const QString& name() const { return name_; }

private:
    // The server lets in clients on its own socket only; the loopback
    // address is added to its hosts (through that socket).
    static bool allowLoopback(const std::string& local) {
        xcb_connection_t* connection = xcb_connect(local.c_str(), nullptr);
        const std::uint8_t loopback[] = {127, 0, 0, 1};
        xcb_generic_error_t* error =
            xcb_connection_has_error(connection) != 0
                ? nullptr
                : xcb_request_check(connection,
                                    xcb_change_hosts_checked(connection, XCB_HOST_MODE_INSERT,
                                                             XCB_FAMILY_INTERNET, 4, loopback));
        const bool allowed = xcb_connection_has_error(connection) == 0 && error == nullptr;
        std::free(error);
        xcb_disconnect(connection);
        return allowed;
    }

    pid_t pid_ = -1;
    QString name_;
};

// Runs a program to its end (bounded) on `display`; what it printed, or
// nothing when it failed.
std::optional<QString> runProgram(const QString& program, const QStringList& arguments,
                                  const QString& display,
                                  const std::map<QString, QString>& variables) {
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const auto& [name, value] : variables) environment.insert(name, value);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " ended with " << process.exitCode() << ": "
                      << process.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct Report {
    int screen = -1;
    QPoint at;
    double ratio = 0;
    double imageRatio = 0;
    QString asked, took;
    QSize size;
    int format = 0;
    bool same = false;
    std::vector<quint32> pixels;
};

std::vector<Report> parse(const QString& output) {
    std::vector<Report> reports;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        std::map<QString, QString> fields;
        for (const QString& field : line.split(u' ', Qt::SkipEmptyParts))
            fields[field.section(u'=', 0, 0)] = field.section(u'=', 1);
        Report report;
        report.screen = fields[QStringLiteral("screen")].toInt();
        report.at = {fields[QStringLiteral("x")].toInt(), fields[QStringLiteral("y")].toInt()};
        report.ratio = fields[QStringLiteral("ratio")].toDouble();
        report.imageRatio = fields[QStringLiteral("imageRatio")].toDouble();
        report.asked = fields[QStringLiteral("asked")];
        report.took = fields[QStringLiteral("took")];
        report.size = {fields[QStringLiteral("width")].toInt(),
                       fields[QStringLiteral("height")].toInt()};
        report.format = fields[QStringLiteral("format")].toInt();
        report.same = fields[QStringLiteral("same")] == QStringLiteral("1");
        for (const QString& pixel :
             fields[QStringLiteral("pixels")].split(u',', Qt::SkipEmptyParts))
            report.pixels.push_back(pixel.toUInt(nullptr, 16));
        reports.push_back(report);
    }
    return reports;
}

struct Case {
    const char* name;
    std::vector<std::string> serverArguments;
    // Reached over TCP on this host; empty: through the local socket.
    std::string host;
    std::map<QString, QString> variables;
    // Per screen: its logical top-left corner, its scale and its pixels.
    std::vector<QPoint> screensAt;
    double ratio;
    QSize screenPixels;
    // The route a grab through shared memory takes there.
    QString sharedTakes;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class ScreenGrabDisplays : public testing::TestWithParam<Case> {};

TEST_P(ScreenGrabDisplays, EachScreenShowsItsPatchesOnBothRoutes) {
    const Case& c = GetParam();
    PrivateDisplay display(c.serverArguments, c.host);
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    const auto output =
        runProgram(QStringLiteral(MORLANE_SCREEN_GRAB_PROBE), {}, display.name(), c.variables);
    ASSERT_TRUE(output.has_value());
    const auto reports = parse(*output);
    ASSERT_EQ(reports.size(), c.screensAt.size() * 2) << output->toStdString();
    for (const auto& report : reports) {
        SCOPED_TRACE("screen " + std::to_string(report.screen) + " asked " +
                     report.asked.toStdString());
        ASSERT_LT(std::size_t(report.screen), c.screensAt.size());
        EXPECT_EQ(report.at, c.screensAt[std::size_t(report.screen)]);
        EXPECT_EQ(report.ratio, c.ratio);
        EXPECT_EQ(report.imageRatio, c.ratio);
        EXPECT_EQ(report.took, report.asked == QStringLiteral("shared")
                                   ? c.sharedTakes
                                   : QStringLiteral("toolkit"));
        EXPECT_EQ(report.size, c.screenPixels);
        EXPECT_EQ(report.format, int(QImage::Format_RGB32));
        EXPECT_TRUE(report.same) << "differs from the toolkit's grab";
        std::vector<quint32> expected;
        for (const auto& patch : test::colourPatches())
            expected.insert(expected.end(), 2, quint32(patch.colour));
        EXPECT_EQ(report.pixels, expected);
    }
}

const std::map<QString, QString> noVariables;
const std::vector<QPoint> oneScreen = {QPoint(0, 0)};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Displays, ScreenGrabDisplays,
    testing::Values(
        Case{"WithoutTheExtension", {"-extension", "MIT-SHM"}, "", noVariables, oneScreen, 1.0,
             QSize(1280, 800), QStringLiteral("toolkit")},
        Case{"WithTheExtension", {}, "", noVariables, oneScreen, 1.0, QSize(1280, 800),
             QStringLiteral("shared")},
        // The server would share memory with a client on its own machine,
        // but a client cannot tell a tunnel from a remote server.
        Case{"OverTcp", {}, "127.0.0.1", noVariables, oneScreen, 1.0, QSize(1280, 800),
             QStringLiteral("toolkit")},
        Case{"ScaledTwice", {}, "", {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")}},
             oneScreen, 2.0, QSize(1280, 800), QStringLiteral("shared")}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace morlane
