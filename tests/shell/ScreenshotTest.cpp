/*
 * Runs Screenshot against a real X display: SetUp puts up an xterm and a red top-level widget, a
 * subscription hides and shows that widget on the bus's panel actions, and each test calls
 * takeScreenshot, then drags over or escapes from the overlay. The result comes through a
 * callback, so tests run events until an optional is filled. Success is judged by pixels of the
 * written image, the terminal's colour where the xterm stood and no red where the widget was; the
 * quiet and failing paths by the toaster and the widget's visibility.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>

#include "shell/Screenshot.h"
#include "shell/ScreenshotOverlay.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnwritableFolder.h"
#include "tests/support/qt/Screenshots.h"

// Screenshots of the test desktop: a terminal in a colour of its own, and a
// red stand-in for the panel that must hide before the grab.
namespace morlane {
namespace {

// Must match the "#ff00ff" background given to xterm in SetUp, since the pixel checks compare the
// grabbed image with it.
const QColor terminalColour(255, 0, 255);

// The window manager of this display: the openbox process whose DISPLAY is
// ours.
std::optional<pid_t> windowManagerProcess() {
    // Compared whole with the entries of the other process's environment, so for display ":7" it
    // must read exactly "DISPLAY=:7"; a process that has ":7.0" does not match.
    const std::string display = "DISPLAY=" + qEnvironmentVariable("DISPLAY").toStdString();
    // Entries of /proc that are not processes have no comm file, so the read fails and they are
    // passed over. An environ that cannot be opened yields no variables and so no match.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream name(entry.path() / "comm");
        std::string command;
        if (!std::getline(name, command) || command != "openbox") continue;
        std::ifstream environment(entry.path() / "environ");
        // The kernel separates the variables in environ by zero bytes, not newlines. The folder's
        // name is the process id, which is why it can be turned into a number here.
        for (std::string variable; std::getline(environment, variable, '\0');)
            if (variable == display) return static_cast<pid_t>(std::stoi(entry.path().filename()));
    }
    return std::nullopt;
}

// Holds a process still until the object goes (or `resume`).
class Paused {
public:
    // SIGSTOP cannot be caught or ignored, so the process is sure to be held.
    explicit Paused(pid_t pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
    ~Paused() { resume(); }
    void resume() {
        // The exchange lets the first call alone send SIGCONT, whether that is a timer or the
        // destructor; later calls do nothing.
        if (std::exchange(paused_, false)) ::kill(pid_, SIGCONT);
    }

private:
    pid_t pid_;
    bool paused_ = true;
};
const QColor panelColour(255, 0, 0);

// Gives every test a magenta terminal, a red panel that obeys the bus, and a temporary folder.
// Skips without the test desktop; TearDown still runs then, which is why it checks that the
// terminal was started.
class ScreenshotTest : public testing::Test {
protected:
    void SetUp() override {
        if (!test::onTestDesktop()) GTEST_SKIP() << "needs the test desktop";
        terminal.start(QStringLiteral("xterm"),
                       {QStringLiteral("-class"), QStringLiteral("ShotTerm"), QStringLiteral("-bg"),
                        QStringLiteral("#ff00ff"), QStringLiteral("-geometry"),
                        QStringLiteral("40x12+40+40")});
        ASSERT_TRUE(terminal.waitForStarted(10000));
        ASSERT_FALSE(test::findWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                        QStringLiteral("ShotTerm")})
                         .isEmpty());
        panel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        panel.setAutoFillBackground(true);
        QPalette red = panel.palette();
        red.setColor(QPalette::Window, panelColour);
        panel.setPalette(red);
        // Covers x 700 to 999 and y 300 to 599, clear of the terminal's corner at 40,40; the first
        // test samples the middle of this square.
        panel.setGeometry(700, 300, 300, 300);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    void TearDown() override {
        if (terminal.state() != QProcess::NotRunning) {
            terminal.kill();
            terminal.waitForFinished(5000);
        }
    }

    // Drags over the whole of the first screen's overlay.
    void dragAll(Screenshot& shot) {
        // The overlay appears only after the panel has gone and the screen was grabbed, so it has
        // to be awaited before the mouse is sent to it.
        ASSERT_TRUE(test::runEventsUntil(
            [&] { return !shot.overlays().empty() && shot.overlays()[0]->isVisible(); }));
        ScreenshotOverlay* overlay = shot.overlays()[0];
        test::saveScreenshot(*overlay, QStringLiteral("screenshot-overlay"));
        // (QTest reads a null point as the centre.)
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(1, 1));
        // Passes through the middle so that the overlay sees a drag and not a bare click. The
        // release lies just past the last pixel, at width and height, to take the region up to the
        // edge.
        QTest::mouseMove(overlay, QPoint(overlay->width() / 2, overlay->height() / 2));
        QTest::mouseRelease(overlay, Qt::LeftButton, {},
                            QPoint(overlay->width(), overlay->height()));
    }

    // Allows a difference of up to 7 in each channel: 255 against 248 is near, against 247 is not.
    static bool near(QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
               std::abs(a.blue() - b.blue()) < 8;
    }

    QProcess terminal;
    QWidget panel;
    test::ManualScheduler mainThread;
    HotKeyBus bus{mainThread};
    // Plays the application's panel: without it the hide action would go unheard and the red
    // square would be in the picture. Declared after panel and bus, so it is gone before either.
    HotKeySubscription panelFollows{bus, [this](HotKeyAction a) {
                                        if (a == HotKeyAction::hidePanel) panel.hide();
                                        if (a == HotKeyAction::showPanel) panel.show();
                                    }};
    test::RecordingToaster toaster;
    test::TempDir temp;
};

TEST_F(ScreenshotTest, TheRegionIsWrittenWithTheTerminalAndWithoutThePanel) {
    Screenshot shot(bus, toaster, QString::fromStdString((temp.path() / "Screenshot").string()));
    std::optional<QList<QUrl>> result;
    shot.takeScreenshot([&](const QList<QUrl>& urls) { result = urls; });
    dragAll(shot);
    ASSERT_TRUE(test::runEventsUntil([&] { return result.has_value(); }));
    ASSERT_EQ(result->size(), 1);
    EXPECT_TRUE(toaster.shown.empty());
    EXPECT_TRUE(panel.isVisible());  // shown again
    const QImage image(result->at(0).toLocalFile());
    ASSERT_FALSE(image.isNull());
    test::saveScreenshot(image, QStringLiteral("screenshot-written"));
    EXPECT_TRUE(result->at(0).toLocalFile().endsWith(QStringLiteral(".png")));
    // The drag starts at (1, 1), so at scale 1 on a screen at the origin image pixel (59, 79) is
    // screen point (60, 80), inside the terminal placed at 40,40.
    EXPECT_TRUE(near(image.pixelColor(59, 79), terminalColour))
        << image.pixelColor(59, 79).name().toStdString();
    // Screen point (850, 450) by the same shift: the panel's middle, 700 + 150 and 300 + 150.
    EXPECT_FALSE(near(image.pixelColor(849, 449), panelColour));
}

// A busy desktop takes the panel's frame down late: the grab waits for it,
// and shows what lies beneath the panel rather than the frame.
TEST_F(ScreenshotTest, TheGrabWaitsUntilTheDesktopHasTakenThePanelDown) {
    const auto manager = windowManagerProcess();
    if (!manager) GTEST_SKIP() << "no window manager found for this display";
    // The 300 ms below let the window manager move the panel and the desktop paint it before the
    // manager is stopped.
    panel.setGeometry(60, 60, 160, 100);  // over the terminal
    test::settleEvents(300);
    Screenshot shot(bus, toaster, QString::fromStdString((temp.path() / "Screenshot").string()));
    std::optional<QList<QUrl>> result;
    {
        // Stopped before takeScreenshot hides the panel, so the desktop cannot finish taking the
        // frame down until the timer lets the manager go on after 700 ms. The timer fires inside
        // the wait below, which runs the events.
        Paused held(*manager);
        QTimer::singleShot(700, [&held] { held.resume(); });
        shot.takeScreenshot([&](const QList<QUrl>& urls) { result = urls; });
        EXPECT_TRUE(test::runEventsUntil([&] { return !shot.overlays().empty(); }));
    }
    dragAll(shot);
    ASSERT_TRUE(test::runEventsUntil([&] { return result.has_value(); }));
    ASSERT_EQ(result->size(), 1);
    const QImage image(result->at(0).toLocalFile());
    test::saveScreenshot(image, QStringLiteral("screenshot-after-late-unmap"));
    // Screen point (141, 111), about the middle of the panel's 160 by 100 at 60,60. A grab made
    // too early would show the panel or its frame here instead of magenta.
    EXPECT_TRUE(near(image.pixelColor(140, 110), terminalColour))
        << image.pixelColor(140, 110).name().toStdString();
}

TEST_F(ScreenshotTest, EscapeGivesNothingQuietlyAndShowsThePanel) {
    Screenshot shot(bus, toaster, QString::fromStdString((temp.path() / "Screenshot").string()));
    std::optional<QList<QUrl>> result;
    shot.takeScreenshot([&](const QList<QUrl>& urls) { result = urls; });
    // No events have run since the call, so the panel must be hidden before takeScreenshot
    // returns.
    EXPECT_FALSE(panel.isVisible());
    ASSERT_TRUE(test::runEventsUntil([&] { return !shot.overlays().empty(); }));
    QTest::keyClick(shot.overlays()[0], Qt::Key_Escape);
    ASSERT_TRUE(test::runEventsUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->isEmpty());
    EXPECT_TRUE(toaster.shown.empty());
    EXPECT_TRUE(panel.isVisible());
    // The overlays must be gone by the time the callback has delivered.
    EXPECT_TRUE(shot.overlays().empty());
}

TEST_F(ScreenshotTest, AFolderThatCannotBeWrittenShowsThePanelAndAnError) {
    // Comes back empty where no folder can be made unwritable, and the test is then skipped.
    const auto locked = test::unwritableFolder(temp);
    if (!locked) GTEST_SKIP() << "no unwritable folder here";
    Screenshot shot(bus, toaster, QString::fromStdString((*locked / "Screenshot").string()));
    std::optional<QList<QUrl>> result;
    shot.takeScreenshot([&](const QList<QUrl>& urls) { result = urls; });
    // The drag is still needed: the folder's trouble is expected to be reported after a region has
    // been chosen, with an empty list and the panel back.
    dragAll(shot);
    ASSERT_TRUE(test::runEventsUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->isEmpty());
    ASSERT_EQ(toaster.shown.size(), 1u);
    EXPECT_EQ(toaster.shown[0].kind, Toaster::Kind::error);
    EXPECT_FALSE(toaster.shown[0].subtitle.empty());
    EXPECT_TRUE(panel.isVisible());
}

}  // namespace
}  // namespace morlane
