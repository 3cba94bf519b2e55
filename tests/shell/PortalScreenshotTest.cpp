#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QUrl>
#include <filesystem>
#include <optional>

#include "shell/PortalScreenshot.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/PortalStandIn.h"
#include "tests/support/qt/PrivateBus.h"

// Screenshots through the desktop's Screenshot portal (a stand-in on a
// private bus): the file it returns is copied into the screenshot folder;
// a cancel attaches and shows nothing; failures and silence say so.
namespace morlane {
namespace {

using Answer = test::PortalStandIn::Answer;

// A file that cannot be opened gives an empty array, so a missing copy shows up as differing
// bytes, not as a crash.
QByteArray bytesOf(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

TEST(PortalScreenshot, TheSharedFileIsCopiedAndEveryOtherAnswerIsHandled) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    test::TempDir temp;
    const QString desktopFile = QString::fromStdString((temp / "desktop-shot.png").string());
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(desktopFile, "PNG"));

    struct Case {
        const char* what;
        bool offered;
        Answer answer;
        QString uri;
        bool attached;
        const char* toastHolds;  // empty: no toast
    };
    const Case cases[] = {
        {"shared", true, Answer::success, QUrl::fromLocalFile(desktopFile).toString(), true, ""},
        {"cancelled", true, Answer::cancel, {}, false, ""},
        {"refused", true, Answer::fail, {}, false, "response 2"},
        {"silent", true, Answer::silent, {}, false, "no answer within"},
        {"not a local file", true, Answer::success, QStringLiteral("https://example.com/a.png"),
         false, "no local file"},
        {"a file that is gone", true, Answer::success,
         QUrl::fromLocalFile(desktopFile + QStringLiteral(".gone")).toString(), false, "No such"},
        {"no portal", false, Answer::success, {}, false, "no screenshot portal"},
    };
    const auto folder = temp / "Screenshot";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<test::PortalStandIn> portal;
        if (c.offered) {
            portal.emplace(bus.connect(QStringLiteral("portal")));
            ASSERT_TRUE(portal->isOffered());
            portal->screenshotAnswer = c.answer;
            portal->screenshotUri = c.uri;
        }
        test::ManualScheduler scheduler;
        HotKeyBus hotKeys{scheduler};
        std::vector<HotKeyAction> heard;
        HotKeySubscription listener(hotKeys, [&](HotKeyAction a) { heard.push_back(a); });
        test::RecordingToaster toaster;
        // The silent row has to end by itself with "no answer within"; the 400 ms handed over here
        // lies well below the 5000 ms the wait below allows.
        PortalScreenshot screenshot(hotKeys, toaster, QString::fromStdString(folder.string()),
                                    bus.connect(QStringLiteral("client")),
                                    std::chrono::milliseconds(400));
        // Optional, because a cancel and a failure deliver an empty list: only has_value() tells
        // "called with nothing" from "not called yet".
        std::optional<QList<QUrl>> delivered;
        screenshot.takeScreenshot([&](QList<QUrl> urls) { delivered = urls; });
        ASSERT_TRUE(test::runEventsUntil([&] { return delivered.has_value(); }, 5000));

        // The panel must come back after failures and a missing portal too, so this holds for all
        // rows, in this order and without repeats.
        EXPECT_EQ(heard, (std::vector{HotKeyAction::hidePanel, HotKeyAction::showPanel}));
        if (portal) {
            EXPECT_EQ(portal->screenshotCalls, 1);
            EXPECT_TRUE(
                portal->lastScreenshotOptions.value(QStringLiteral("interactive")).toBool());
        }
        ASSERT_EQ(delivered->size(), c.attached ? 1 : 0);
        if (c.attached) {
            const QString copy = delivered->front().toLocalFile();
            EXPECT_TRUE(copy.startsWith(QString::fromStdString(folder.string())))
                << copy.toStdString();
            EXPECT_TRUE(copy.endsWith(QStringLiteral(".png")));
            EXPECT_EQ(bytesOf(copy), bytesOf(desktopFile));
            // The desktop's own file stays.
            EXPECT_TRUE(QFile::exists(desktopFile));
        }
        // Tests the first character: "" starts with its terminator, which is zero, so such a row
        // takes the branch that allows no toast.
        if (*c.toastHolds) {
            ASSERT_EQ(toaster.shown.size(), 1u);
            EXPECT_EQ(toaster.shown[0].kind, Toaster::Kind::error);
            EXPECT_NE(toaster.shown[0].subtitle.find(c.toastHolds), std::string::npos)
                << toaster.shown[0].subtitle;
        } else {
            EXPECT_TRUE(toaster.shown.empty());
        }
    }
    // Only the shared picture left a file; failed copies leave none.
    std::size_t files = 0;
    // Iterating throws if the folder was never made, and seven rows with one success must leave
    // exactly one entry.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace morlane
