#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <memory>

#include "conversation/webchat/ChatWebViewController.h"
#include "conversation/webchat/WebChatAddress.h"
#include "conversation/webchat/WebChatDownloads.h"
#include "conversation/webchat/WebChatPage.h"
#include "platform/InMemoryDefaults.h"
#include "tests/conversation/ReplyViewHarness.h"
#include "tests/support/CapturedConsole.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempDir.h"

namespace morlane::test {
namespace {

TEST(WebChatAddressTest, OnlyHttpsOrLoopbackHttpIsLoaded) {
    const struct {
        const char* setting;
        bool usable;
    } cases[] = {
        {"https://chat.example.org/", true},
        {"  https://chat.example.org/c/1?x=y  ", true},
        {"http://127.0.0.1:8080/chat", true},
        {"http://127.8.9.10/", true},
        {"http://localhost:3000", true},
        {"http://[::1]:3000/", true},
        {"", false},
        {"   ", false},
        {"http://chat.example.org", false},
        {"http://localhost.example.org", false},
        {"http://127.0.0.1.example.org/", false},
        {"ftp://chat.example.org", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"chat.example.org", false},
        {"https://user:pass@chat.example.org", false},
        {"https://", false},
        {"https://exa mple.org", false},
    };
    for (const auto& c : cases) {
        const auto address = WebChatAddress::from(c.setting);
        EXPECT_EQ(address.usable(), c.usable) << c.setting << " " << address.problem.toStdString();
        EXPECT_EQ(address.url.isEmpty(), !c.usable) << c.setting;
    }
    EXPECT_EQ(WebChatAddress::from("").problem.toStdString(),
              "No web chat page is set (setting com.veldarine.gpt.webChatPage)");
    EXPECT_EQ(WebChatAddress::from("http://example.org").problem.toStdString(),
              "The web chat page must be an https address, or an http address on this computer");
    EXPECT_EQ(WebChatAddress::from("not a url at all ::").problem.toStdString(),
              "Invalid URL address");
}

// A test home: data, caches and Downloads in a temporary folder.
class WebChatTest : public ::testing::Test {
protected:
    WebChatTest()
        : home_("HOME", dir.path().string()),
          data_("XDG_DATA_HOME", (dir / "data").string()),
          cache_("XDG_CACHE_HOME", (dir / "cache").string()),
          downloads_("XDG_DOWNLOAD_DIR", (dir / "Downloads").string()) {}

    std::unique_ptr<ChatWebViewController> open(const std::string& path) {
        defaults.set(webChatPageKey(), server.baseUrl() + path);
        auto controller = std::make_unique<ChatWebViewController>(defaults);
        controller->resize(800, 600);
        controller->show();
        return controller;
    }
    bool loaded(ChatWebViewController& controller) {
        auto done = std::make_shared<bool>(false);
        const auto connection =
            QObject::connect(controller.webView(), &QWebEngineView::loadFinished,
                             controller.webView(), [done](bool ok) { *done = ok; });
        const bool finished = waitUntil([&] { return *done; });
        QObject::disconnect(connection);
        return finished;
    }

    TempDir dir;
    ScopedEnv home_, data_, cache_, downloads_;
    InMemoryDefaults defaults;
    LoopbackServer server;
};

TEST_F(WebChatTest, WithoutAUsableAddressAMessageSaysWhyAndNothingLoads) {
    for (const std::string setting : {"", "http://chat.example.org/"}) {
        defaults.set(webChatPageKey(), setting);
        ChatWebViewController controller(defaults);
        controller.show();
        EXPECT_TRUE(controller.messageLabel()->isVisible());
        EXPECT_FALSE(controller.webView()->isVisible());
        EXPECT_FALSE(controller.messageLabel()->text().isEmpty());
        EXPECT_TRUE(controller.webView()->url().isEmpty());
    }
}

QByteArray binaryBody() {
    QByteArray bytes;
    for (unsigned i = 0; i < 300000; ++i)
        bytes.append(static_cast<char>((i * 7919u + i / 256) & 0xFFu));
    return bytes;
}

TEST_F(WebChatTest, DownloadsAreSavedByteForByteUnderANameOfTheirOwn) {
    const QByteArray body = binaryBody();
    server.route("GET", "/page", LoopbackServer::Reply{200, "text/html", "<p>chat</p>"});
    server.route("GET", "/data.bin", [&](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.contentType = "application/octet-stream";
        reply.body = body.toStdString();
        reply.headers = {
            {"Content-Disposition", R"(attachment; filename="../../escape/data.bin")"}};
        return reply;
    });
    auto controller = open("/page");
    ASSERT_TRUE(loaded(*controller));
    QSignalSpy finished(&controller->downloads(), &WebChatDownloads::finished);

    const QDir downloads(QString::fromStdString((dir / "Downloads").string()));
    const std::string console = capturedConsole([&] {
        for (int round = 1; round <= 2; ++round) {
            controller->webView()->load(
                QUrl(QString::fromStdString(server.baseUrl() + "/data.bin")));
            ASSERT_TRUE(waitUntil([&] { return finished.count() == round; }));
        }
    });
    ASSERT_EQ(finished.count(), 2);
    const QString first = finished.at(0).at(0).toString();
    const QString second = finished.at(1).at(0).toString();
    EXPECT_TRUE(finished.at(0).at(1).toBool());
    EXPECT_TRUE(finished.at(1).at(1).toBool());
    EXPECT_EQ(first, downloads.filePath(QStringLiteral("data.bin")));
    EXPECT_EQ(second, downloads.filePath(QStringLiteral("data (1).bin")));
    for (const QString& path : {first, second}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256),
                  QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    }
    EXPECT_EQ(downloads.entryList(QDir::Files).size(), 2);
    EXPECT_FALSE(QDir(QString::fromStdString((dir / "escape").string())).exists());
    EXPECT_NE(console.find("下载完成"), std::string::npos) << console;
}

TEST_F(WebChatTest, AFailedDownloadLeavesNoFile) {
    server.route("GET", "/page", LoopbackServer::Reply{200, "text/html", "<p>chat</p>"});
    server.route("GET", "/broken.bin", [&](const LoopbackServer::Request& request) {
        // The engine tries to resume a broken download with a range request:
        // the server refuses, so the download fails for good.
        if (request.hasHeader("range")) return LoopbackServer::Reply{500, "text/plain", "gone"};
        LoopbackServer::Reply reply;
        reply.contentType = "application/octet-stream";
        reply.headers = {{"Content-Disposition", R"(attachment; filename="broken.bin")"}};
        reply.pieces = {std::string(64 * 1024, 'a'), std::string(64 * 1024, 'b')};
        reply.closeAfterPieces = true;  // the server dies half-way
        return reply;
    });
    auto controller = open("/page");
    ASSERT_TRUE(loaded(*controller));
    QSignalSpy finished(&controller->downloads(), &WebChatDownloads::finished);
    ::testing::internal::CaptureStdout();
    controller->webView()->load(QUrl(QString::fromStdString(server.baseUrl() + "/broken.bin")));
    const bool ended = waitUntil([&] { return finished.count() == 1; }, 60000);
    const std::string console = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    // The engine takes its partial file away on a thread of its own, a
    // moment after it has reported the failure.
    const QDir downloads(QString::fromStdString((dir / "Downloads").string()));
    EXPECT_TRUE(
        waitUntil([&] { return downloads.entryList(QDir::Files | QDir::Hidden).isEmpty(); }, 10000))
        << downloads.entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
    EXPECT_NE(console.find("下载失败 "), std::string::npos) << console;
}

// Answers a file panel of the page once it is up, as the user would: picks
// `files` from `folder` by name, or cancels when there are none. The page
// waits until its panel ends, so a panel that cannot be answered or refuses
// the choice is cancelled: the test fails instead of hanging.
void answerPanel(QFileDialog& panel, const QString& folder, const QStringList& files) {
    if (files.isEmpty()) {
        panel.reject();
        return;
    }
    panel.setDirectory(folder);
    auto* edit = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) {
        ADD_FAILURE() << "the panel has no file name field";
        panel.reject();
        return;
    }
    QStringList quoted;
    for (const QString& file : files) quoted << QLatin1Char('"') + file + QLatin1Char('"');
    edit->setText(quoted.join(QLatin1Char(' ')));
    static_cast<QDialog&>(panel).accept();  // a slot, protected in QFileDialog
    if (panel.isVisible()) {
        ADD_FAILURE() << "the panel refused " << edit->text().toStdString();
        panel.reject();
    }
}

// A page with two file fields; it logs the mouse presses it sees and the
// files each field receives.
constexpr auto fileFieldsPage = R"(<script>
window.presses = 0;
window.changes = [];
document.addEventListener('mousedown', () => ++window.presses);
document.addEventListener('change', e =>
    changes.push(e.target.id + ':' + Array.from(e.target.files, f => f.name).join('|')));
</script>
<input type="file" id="cancelled" multiple style="position:absolute;left:20px;top:20px;width:200px;height:40px">
<input type="file" id="chosen" multiple style="position:absolute;left:20px;top:120px;width:200px;height:40px">)";

// The page takes clicks only once its first frame is up: presses an empty
// spot of `fileFieldsPage` until the page sees one.
[[nodiscard]] bool takesClicks(QWebEnginePage& page, QWidget& proxy) {
    return waitUntil([&] {
        QTest::mouseClick(&proxy, Qt::LeftButton, {}, QPoint(500, 400));
        return runScript(page, QStringLiteral("presses")).toInt() > 0;
    });
}

TEST_F(WebChatTest, AFileFieldIsAnsweredFromTheDialogAndACancelGivesNoFiles) {
    server.route("GET", "/page", LoopbackServer::Reply{200, "text/html", fileFieldsPage});
    dir.write("upload me.txt", "hello");
    dir.write("second.txt", "there");
    const QString folder = QString::fromStdString(dir.path().string());
    QPushButton elsewhere(QStringLiteral("elsewhere"));
    elsewhere.setObjectName(QStringLiteral("elsewhere"));
    elsewhere.move(900, 100);
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
    QSignalSpy pressedElsewhere(&elsewhere, &QPushButton::clicked);

    auto controller = open("/page");
    ASSERT_TRUE(loaded(*controller));
    auto* page = qobject_cast<WebChatPage*>(controller->webView()->page());
    ASSERT_NE(page, nullptr);
    QWidget* proxy = controller->webView()->focusProxy();
    ASSERT_NE(proxy, nullptr);
    ASSERT_TRUE(takesClicks(*page, *proxy));

    // The page waits for its panel beneath the test's own wait, so each
    // panel is answered from the event loop once it is up.
    QStringList answer;
    int shown = 0;
    std::vector<int> results;
    QObject::connect(page, &WebChatPage::filePanelShown, page, [&](QFileDialog* panel) {
        ++shown;
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->objectName(), QStringLiteral("webChatOpenPanel"));
        EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(panel->windowModality(), Qt::NonModal);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        QObject::connect(panel, &QDialog::finished, page,
                         [&](int result) { results.push_back(result); });
        QMetaObject::invokeMethod(
            panel,
            [&, panel] {
                // The rest of the program still takes input: a click that
                // comes through the window system, where a modal panel
                // would hold it back.
                QTest::mouseClick(elsewhere.windowHandle(), Qt::LeftButton, {},
                                  elsewhere.rect().center());
                answerPanel(*panel, folder, answer);
            },
            Qt::QueuedConnection);
    });

    QTest::mouseClick(proxy, Qt::LeftButton, {}, QPoint(120, 40));
    ASSERT_TRUE(waitUntil([&] { return results.size() == 1; }));
    EXPECT_EQ(results[0], QDialog::Rejected);
    EXPECT_EQ(pressedElsewhere.count(), 1);

    answer = {QStringLiteral("upload me.txt"), QStringLiteral("second.txt")};
    QTest::mouseClick(proxy, Qt::LeftButton, {}, QPoint(120, 140));
    ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[1], QDialog::Accepted);
    // The page hears of the cancel before the later choice, so once the
    // choice has arrived the cancelled field has had its answer too.
    EXPECT_TRUE(
        waitUntil([&] { return runScript(*page, QStringLiteral("changes.length")).toInt() > 0; }));
    EXPECT_EQ(runScript(*page, QStringLiteral("changes.join(' ')")).toString(),
              QStringLiteral("chosen:upload me.txt|second.txt"));
    EXPECT_EQ(runScript(*page, QStringLiteral("document.getElementById('cancelled').files.length"))
                  .toInt(),
              0);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(pressedElsewhere.count(), 2);
}

// The panel leaves with the page's window, and the page's request ends.
TEST_F(WebChatTest, ClosingTheWindowWhileThePanelIsUpTakesThePanelAlong) {
    server.route("GET", "/page", LoopbackServer::Reply{200, "text/html", fileFieldsPage});
    auto controller = open("/page");
    ASSERT_TRUE(loaded(*controller));
    auto* page = qobject_cast<WebChatPage*>(controller->webView()->page());
    ASSERT_NE(page, nullptr);
    QWidget* proxy = controller->webView()->focusProxy();
    ASSERT_NE(proxy, nullptr);
    ASSERT_TRUE(takesClicks(*page, *proxy));

    QPointer<QFileDialog> shown;
    QObject::connect(page, &WebChatPage::filePanelShown, page, [&](QFileDialog* panel) {
        shown = panel;
        QMetaObject::invokeMethod(
            qApp, [&] { controller.reset(); }, Qt::QueuedConnection);
    });
    QTest::mouseClick(proxy, Qt::LeftButton, {}, QPoint(120, 140));
    ASSERT_TRUE(waitUntil([&] { return controller == nullptr; }));
    EXPECT_TRUE(shown.isNull());
    // The engine goes on working: another page loads.
    auto next = open("/page");
    EXPECT_TRUE(loaded(*next));
}

TEST_F(WebChatTest, CookiesAreKeptAcrossRestarts) {
    server.route("GET", "/sign-in", [](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply{200, "text/html", "<p>signed in</p>"};
        reply.headers = {{"Set-Cookie", "session=kept-across-restarts; Path=/"}};
        return reply;
    });
    server.route("GET", "/chat", LoopbackServer::Reply{200, "text/html", "<p>chat</p>"});
    {
        auto first = open("/sign-in");
        ASSERT_TRUE(loaded(*first));
    }
    QTest::qWait(500);
    auto second = open("/chat");
    ASSERT_TRUE(loaded(*second));
    std::string cookie;
    for (const auto& request : server.requests()) {
        if (request.path == "/chat") cookie = request.header("cookie");
    }
    EXPECT_NE(cookie.find("session=kept-across-restarts"), std::string::npos) << cookie;
}

}  // namespace
}  // namespace morlane::test
