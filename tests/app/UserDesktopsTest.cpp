#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/KeychainSecretStore.h"
#include "tests/app/AskingProgram.h"
#include "tests/app/DevToolsPages.h"
#include "tests/app/PrivateDesktop.h"
#include "tests/app/PrivateSecretService.h"
#include "tests/app/RealProgram.h"
#include "tests/app/ScreenReading.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificate.h"
#include "tests/support/qt/Screenshots.h"
#include "tests/support/qt/WestonSession.h"

// The real program as users run it, on the desktops they have: light and
// dark themes, with and without a tray, a narrow or a wide panel, the
// keyboard alone, and a Wayland session. Each step is looked at on the
// screen of a desktop of the test's own, and checked by its pixels.
namespace morlane {
namespace {

using test::pollUntil;
using test::run;

const std::string replyText =
    "Rivers carry water from the hills down to the sea, and the water they carry shapes the "
    "land on its way.\n\nA river that meets soft ground cuts a wide valley; one that meets hard "
    "rock falls over it and leaves a gorge behind.";

// The reply streamed in pieces of `piece` bytes, as servers do.
std::vector<std::string> streamed(const std::string& text, bool ends = true,
                                  std::size_t piece = 24) {
    std::vector<std::string> events;
    events.push_back(test::replyChunk({{"role", "assistant"}, {"content", ""}}));
    for (std::size_t at = 0; at < text.size(); at += piece)
        events.push_back(test::replyChunk({{"content", text.substr(at, piece)}}));
    if (ends) {
        events.push_back(test::replyChunk(nlohmann::json::object(), "stop"));
        events.push_back("data: [DONE]\n\n");
    }
    return events;
}

// The last question a request carried.
std::string questionOf(const test::LoopbackServer::Request& request) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("messages") || body["messages"].empty()) return {};
    return body["messages"].back().value("content", "");
}

// A reply longer than the panel is high.
std::string longReply() {
    std::string text;
    for (int paragraph = 1; paragraph <= 14; ++paragraph)
        text += "Paragraph " + std::to_string(paragraph) +
                ": the river bends where the ground is soft and runs straight where it is "
                "hard, and over the years its bends wander across the valley floor.\n\n";
    return text + "That is the end of the long story.";
}

// An OpenAI-style server over HTTPS on loopback. A question with "broken"
// in it gets the gateway error of a server behind a proxy; one with
// "endless" a reply that never ends; one with "long" a reply longer than
// the panel, in one piece, or streamed in small ones when it asks for it
// "in pieces"; any other the short reply above.
struct AiServer {
    AiServer() : server(certificate.tls()) {
        server.route("POST", "/v1/chat/completions", [](const test::LoopbackServer::Request& r) {
            const std::string question = questionOf(r);
            if (question.find("broken") != std::string::npos)
                return test::LoopbackServer::Reply::json(
                    R"({"error":{"message":"Bad gateway","type":"server_error"}})", 502);
            if (question.find("endless") != std::string::npos) {
                // It never ends, and never goes quiet long enough for the
                // program to give up on it: only a stop ends it. (A comment
                // line alone keeps no stream alive for the program.)
                // What it repeats adds no text: a reply that grew for as
                // long as a busy machine takes to stop it would be too long
                // for the conversation's later questions to carry.
                auto pieces = streamed(replyText + " And on.", false);
                pieces.push_back(test::replyChunk({{"content", ""}}));
                auto reply = test::LoopbackServer::Reply::events(pieces);
                reply.repeatLastPiece = true;
                return reply;
            }
            if (question.find("in pieces") != std::string::npos)
                return test::LoopbackServer::Reply::events(streamed(longReply()));
            if (question.find("long") != std::string::npos)
                return test::LoopbackServer::Reply::events(streamed(longReply(), true, 1 << 20));
            return test::LoopbackServer::Reply::events(streamed(replyText));
        });
    }
    test::TestCertificate certificate;
    test::LoopbackServer server;
};

// A reply page as its web view shows it: the view's size, and where in it
// the reply's text is drawn.
struct ReplyPage {
    QSize view;
    QRect text;
    // The page is taller than its view: part of the reply is cut off.
    bool clipped = false;
};

const char* const pageGeometry = R"((() => {
  const content = document.getElementById('content');
  if (!content) return null;
  const range = document.createRange();
  range.selectNodeContents(content);
  const text = range.getBoundingClientRect();
  return {text: content.innerText, width: innerWidth, height: innerHeight,
          scrollHeight: document.documentElement.scrollHeight,
          left: text.left, top: text.top, right: text.right, bottom: text.bottom};
})())";

// The page that shows a reply ending in `ending`, once all of it is there.
std::optional<ReplyPage> replyPage(const test::DevToolsPages& devTools, const std::string& ending,
                                   std::string& failure) {
    for (const auto& page : devTools.pages(failure)) {
        if (page.url.find("/markdown/index.html") == std::string::npos) continue;
        const auto shown = test::DevToolsPages::evaluate(page, pageGeometry, failure);
        if (!shown || !shown->is_object()) continue;
        if (shown->value("text", "").find(ending) == std::string::npos) continue;
        ReplyPage found;
        found.view = QSize(shown->value("width", 0), shown->value("height", 0));
        const QRect text(
            QPoint(int(shown->value("left", 0.0)), int(shown->value("top", 0.0))),
            QPoint(int(shown->value("right", 0.0)) - 1, int(shown->value("bottom", 0.0)) - 1));
        // Only what the view has room for is on the screen.
        found.text = text.intersected(QRect(QPoint(), found.view));
        found.clipped = shown->value("scrollHeight", 0) > found.view.height();
        return found;
    }
    if (failure.empty()) failure = "no page shows the reply";
    return std::nullopt;
}

// What the reply's text looks like on the screen.
struct ReplyOnScreen {
    QRect view;  // in the image
    test::InkOnPaper ink;
};

// Nothing until the view shows with something drawn where its text is: on
// a busy machine the web engine paints the page's box a moment before the
// glyphs in it. (Text in the paper's own colour would never show: the wait
// for it fails.)
std::optional<ReplyOnScreen> readReply(const QImage& image, const ReplyPage& page) {
    const auto view = test::findView(image, page.view, page.text);
    if (!view) return std::nullopt;
    const auto ink = test::measureInk(image, page.text.translated(view->topLeft()));
    if (ink.inkShare < 0.01) return std::nullopt;
    return ReplyOnScreen{*view, ink};
}

// Where a reply page's view and text are, for a failure's message.
std::string describe(const ReplyPage& page) {
    return "its view is " + std::to_string(page.view.width()) + "x" +
           std::to_string(page.view.height()) + ", its text " + std::to_string(page.text.width()) +
           "x" + std::to_string(page.text.height()) + " at " + std::to_string(page.text.x()) + "," +
           std::to_string(page.text.y()) + (page.clipped ? ", cut off" : "");
}

std::string describe(const test::InkOnPaper& ink) {
    return "ink " + QColor(ink.ink).name().toStdString() + " on " +
           QColor(ink.paper).name().toStdString() + ", contrast " + std::to_string(ink.contrast);
}

class UserDesktops : public test::RealProgram {
protected:
    void useDesktop(test::PrivateDesktop::Options options) {
        desktop = std::make_unique<test::PrivateDesktop>(options);
        ASSERT_EQ(desktop->failure(), "");
        useDisplay(desktop->display());
    }

    // The desktop tools and the program under test go to that display.
    void useDisplay(const QString& display) {
        if (!displayChanged) previousDisplay = qgetenv("DISPLAY");
        displayChanged = true;
        currentDisplay = display;
        qputenv("DISPLAY", display.toLocal8Bit());
    }

    void TearDown() override {
        test::RealProgram::TearDown();
        if (displayChanged) qputenv("DISPLAY", previousDisplay);
    }

    // The account a person would have saved choosing OpenAI.
    void storeAccount() {
        KeychainSecretStore keychain([](const KeychainSecretStore::Failure& failure) {
            ADD_FAILURE() << failure.item << ": " << failure.description;
        });
        keychain.setText("OpenAIHost", ai.server.baseUrl());
        keychain.setText("OpenAIKey", std::string("sk-desktops"));
        keychain.setText("AiSource_v2", std::string("openai"));
        ASSERT_TRUE(keychain.waitForWrites(std::chrono::seconds(20)));
    }

    // Starts the program as a user with an account, its web engine's
    // debugging on, and waits for its panel.
    void startWatched(QProcessEnvironment extra = {}, const QStringList& arguments = {}) {
        ASSERT_EQ(secrets.failure(), "");
        storeAccount();
        debuggingPort = test::freeLoopbackPort();
        ASSERT_NE(debuggingPort, 0);
        extra.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"),
                     QStringLiteral("127.0.0.1:%1").arg(debuggingPort));
        extra.insert(QStringLiteral("SSL_CERT_FILE"),
                     QString::fromStdString(ai.certificate.certificateFile()));
        start(extra, arguments);
        ASSERT_FALSE(waitForWindow().isEmpty()) << program.readAllStandardError().constData();
    }

    // Calls the panel up with its hot key, from a panel put away with it.
    void callUpWithHotKey() {
        ASSERT_TRUE(pollUntil(test::panelHotKeyIsHeldElsewhere)) << "the program holds no hot key";
        const QString panel = waitForWindow();
        key(QStringLiteral("ctrl+alt+space"));
        ASSERT_TRUE(pollUntil([&] { return !isMapped(panel); })) << "the hot key did not hide it";
        key(QStringLiteral("ctrl+alt+space"));
        ASSERT_TRUE(pollUntil([&] { return isMapped(panel); })) << "the hot key did not show it";
        // What is typed next goes to the panel once the window manager has
        // given it the keyboard, a moment after it shows.
        ASSERT_TRUE(pollUntil([&] {
            return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}) == panel;
        })) << "the panel did not take the keyboard";
    }

    // Presses the keys named in `keys`, one after another ("shift+Tab
    // space"): each is an argument of its own, or xdotool takes the whole
    // as one unknown key name and presses nothing.
    void key(const QString& keys) {
        QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"),
                              QStringLiteral("60")};
        arguments += keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        run(QStringLiteral("xdotool"), arguments);
    }
    void type(const QString& text) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }

    // How many requests carried `question` as their last question.
    std::size_t timesAsked(const std::string& question) {
        std::size_t times = 0;
        for (const auto& request : ai.server.requests()) times += questionOf(request) == question;
        return times;
    }

    // The questions the server got, for a failure's message.
    std::string questionsAsked() {
        std::string listed;
        for (const auto& request : ai.server.requests())
            listed += " \"" + questionOf(request) + "\"";
        return "the server was asked:" + listed;
    }

    // Types a question and sends it with Return; whether the server gets it.
    [[nodiscard]] bool ask(const std::string& question) {
        const std::size_t before = timesAsked(question);
        type(QString::fromStdString(question));
        key(QStringLiteral("Return"));
        return pollUntil([&] { return timesAsked(question) > before; }, 30000);
    }

    // The panel's place on the screen now: its window is made anew when the
    // first reply view joins it.
    QRect panelPlace() {
        const QString panel = waitForWindow();
        return panel.isEmpty() ? QRect()
                               : test::PrivateDesktop::placeOf(currentDisplay, panel.toUInt());
    }

    // What the user sees of the panel now; the screen is saved as `name`
    // for a person to look at.
    QImage panelShot(const QString& name) {
        const QRect panel = panelPlace();
        if (panel.isEmpty()) return {};
        if (wayland) {
            // Under XWayland the root window holds no picture of the
            // windows: the panel's own is what it shows. Weston's window on
            // the desktop beneath shows the whole session, for a person.
            const QImage own = test::PrivateDesktop::grab(currentDisplay, waitForWindow().toUInt());
            test::saveScreenshot(own, QStringLiteral("desktops-") + name);
            if (desktop)
                test::saveScreenshot(desktop->grabScreen(), QStringLiteral("desktops-") + name +
                                                                QStringLiteral("-weston"));
            return own;
        }
        const QImage screen = desktop->grabScreen();
        test::saveScreenshot(screen, QStringLiteral("desktops-") + name);
        return screen.isNull() ? QImage() : screen.copy(panel);
    }

    // The page of the reply ending in `ending`, once the program shows it.
    std::optional<ReplyPage> waitForReply(const std::string& ending) {
        const test::DevToolsPages devTools(debuggingPort);
        std::string failure;
        std::optional<ReplyPage> page;
        const bool shown = pollUntil(
            [&] {
                failure.clear();
                page = replyPage(devTools, ending, failure);
                return page.has_value();
            },
            30000);
        if (!shown) ADD_FAILURE() << "the reply is not shown: " << failure;
        return page;
    }

    // Whether `count` reply pages come to show a text ending in `ending`.
    [[nodiscard]] bool waitForReplies(const std::string& ending, int count) {
        const test::DevToolsPages devTools(debuggingPort);
        return pollUntil(
            [&] {
                std::string failure;
                int shown = 0;
                for (const auto& page : devTools.pages(failure)) {
                    if (page.url.find("/markdown/index.html") == std::string::npos) continue;
                    const auto text = test::DevToolsPages::evaluate(
                        page, "document.getElementById('content')?.innerText ?? ''", failure);
                    shown += text && text->is_string() &&
                             text->get<std::string>().find(ending) != std::string::npos;
                }
                return shown >= count;
            },
            30000);
    }

    // The reply ending in `ending` as the panel shows it, once the page has
    // all of it and the screen shows its text (the web engine paints a
    // moment after the page has changed). The panel's last look is kept in
    // `shot`.
    std::optional<ReplyOnScreen> waitForReplyOnScreen(const std::string& ending,
                                                      const QString& name, QImage* shot = nullptr,
                                                      ReplyPage* page = nullptr) {
        const test::DevToolsPages devTools(debuggingPort);
        std::string failure;
        std::optional<ReplyOnScreen> seen;
        QImage panel;
        const bool shown = pollUntil(
            [&] {
                failure.clear();
                const auto found = replyPage(devTools, ending, failure);
                panel = panelShot(name);
                seen = found && !panel.isNull() ? readReply(panel, *found) : std::nullopt;
                if (found && page) *page = *found;
                if (found && !seen) failure = describe(*found) + ", its text not drawn there";
                return seen.has_value();
            },
            30000);
        if (!shown)
            ADD_FAILURE() << name.toStdString() << ": the reply is not on the screen; " << failure;
        if (shot) *shot = panel;
        return seen;
    }

    // Replies are readable in the desktop's theme: the first reply's text
    // on its background, and an error toast shown over a reply. Where
    // `dark`, the theme is checked to have taken: the panel is dark.
    void expectRepliesAndToastsReadable(const QString& theme, bool dark) {
        ASSERT_NO_FATAL_FAILURE(callUpWithHotKey());
        ASSERT_TRUE(ask("How do rivers shape the land?")) << questionsAsked();
        QImage shot;
        const auto reply =
            waitForReplyOnScreen("leaves a gorge behind.", theme + QStringLiteral("-reply"), &shot);
        ASSERT_TRUE(reply.has_value());
        EXPECT_GE(reply->ink.contrast, 4.5) << describe(reply->ink);
        if (dark) {
            const auto panel = test::measureInk(shot, shot.rect());
            EXPECT_LT(test::luminance(panel.paper), 0.2)
                << "the panel is not dark: " << QColor(panel.paper).name().toStdString();
        }

        // A reply taller than the panel fills it from the top...
        ASSERT_TRUE(ask("Tell me the long story of a river.")) << questionsAsked();
        ASSERT_TRUE(waitForReply("end of the long story.").has_value());
        // ...when a question fails: the error toast shows at the top of the
        // conversation (its first rows, below the tool bars), over that
        // reply's view.
        QImage beneath;
        const auto toastRows = [](const QImage& panel) {
            return QRect(panel.width() / 4, panel.height() * 8 / 100, panel.width() / 2,
                         panel.height() * 6 / 100);
        };
        const bool filled = pollUntil([&] {
            beneath = panelShot(theme + QStringLiteral("-long-reply"));
            // The reply's paper alone is not its text: under load the web
            // engine paints the box a moment before the glyphs in it. (The
            // rows' top may touch the tool bar, of a faint other grey.)
            const auto rows = test::measureInk(beneath, toastRows(beneath));
            return !beneath.isNull() && rows.paper == reply->ink.paper && rows.contrast >= 3;
        });
        ASSERT_TRUE(filled) << "the long reply does not fill the conversation's top";
        ASSERT_TRUE(ask("Is this broken?")) << questionsAsked();
        QRect bell;
        QImage withToast;
        // Toasts show centred at the top; the message rows' red delete marks
        // (in some icon themes) sit at the sides.
        const QRect top(beneath.width() / 5, 0, beneath.width() * 3 / 5, beneath.height() / 3);
        const bool bellSeen = pollUntil(
            [&] {
                withToast = panelShot(theme + QStringLiteral("-toast"));
                bell = test::findBell(withToast, top);
                return bell.width() >= 8 && bell.height() >= 8;
            },
            15000);
        ASSERT_TRUE(bellSeen) << "no error toast shows over the reply";
        // The toast's title starts right of its bell. Beside the toast, on
        // its lower rows in the same picture, the reply's text shows: that
        // is what the toast is drawn over. (Its upper rows may lie over the
        // tool bar; the picture before the question is no guide, as the
        // question's row scrolls the reply.)
        const QRect title(bell.right() + 6, bell.center().y() - 9, 120, 19);
        const QRect beside(24, bell.bottom() - 4, std::max(0, bell.left() - 48 - 24), 19);
        const auto under = test::measureInk(withToast, beside);
        EXPECT_EQ(under.paper, reply->ink.paper)
            << "the toast is not over a reply: " << describe(under);
        EXPECT_GE(under.contrast, 3) << "the toast is not over a reply's text: " << describe(under);
        const auto toast = test::measureInk(withToast, title);
        EXPECT_GE(toast.contrast, 4.5) << describe(toast);
        EXPECT_GT(toast.paperShare, 0.5) << "the toast's title is drawn over: " << describe(toast);
    }

    // Presses `keys` that change the page the panel shows, and waits until
    // the conversation part of the panel has changed, as a person waits to
    // see the page before typing on.
    // Presses `keys` on a still page and waits for the page to change; why
    // not, in `switchFailure`.
    [[nodiscard]] bool switchPage(const QString& keys, const QString& name) {
        const auto conversation = [](const QImage& shot) {
            return shot.isNull() ? shot : shot.copy(0, 0, shot.width(), shot.height() * 85 / 100);
        };
        // The page still before the key (a reply may still be drawing):
        // only then is a change of the picture the page's change.
        QImage before;
        int shots = 0, missing = 0;
        const bool still = pollUntil([&] {
            const QImage now = conversation(panelShot(name + QStringLiteral("-before")));
            ++shots;
            missing += now.isNull();
            const bool same = !now.isNull() && now == before;
            before = now;
            return same;
        });
        if (!still) {
            switchFailure = "the page never stood still: " + std::to_string(shots) + " pictures, " +
                            std::to_string(missing) + " without the panel";
            return false;
        }
        key(keys);
        shots = missing = 0;
        const bool changed = pollUntil([&] {
            const QImage now = conversation(panelShot(name));
            ++shots;
            missing += now.isNull();
            return !now.isNull() && now != before;
        });
        if (!changed)
            switchFailure = "the page did not change: " + std::to_string(shots) + " pictures, " +
                            std::to_string(missing) + " without the panel";
        return changed;
    }
    std::string switchFailure;

    // The windows of the program titled as the settings window's panes.
    QString settingsWindow() {
        return run(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--all"),
                    QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(program.processId()), QStringLiteral("--name"),
                    QStringLiteral("^(General|Account)$")},
                   10000)
            .section(QLatin1Char('\n'), 0, 0);
    }

    // The settings window opens above the panel, whole on the screen, and
    // takes the keyboard: nothing of the panel covers its buttons.
    void expectSettingsAbovePanel(const QString& name) {
        QString settings;
        ASSERT_TRUE(pollUntil([&] { return !(settings = settingsWindow()).isEmpty(); }))
            << windowsOfProgram().toStdString();
        const QString panel = waitForWindow();
        ASSERT_FALSE(panel.isEmpty());
        EXPECT_TRUE(pollUntil([&] {
            return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}) == settings;
        })) << "the settings window does not have the keyboard";
        panelShot(name);
        const QRect place = test::PrivateDesktop::placeOf(currentDisplay, settings.toUInt());
        EXPECT_TRUE(QRect(QPoint(), desktop->screen()).contains(place))
            << "the settings window is not whole on the screen";
        // The window manager's stacking, lowest first: the frames it puts
        // around the program's windows are listed by the windows' ids.
        const auto stacking = test::PrivateDesktop::stacking(currentDisplay);
        const auto where = [&](const QString& window) {
            return std::find(stacking.begin(), stacking.end(), window.toUInt()) - stacking.begin();
        };
        ASSERT_LT(where(settings), std::ptrdiff_t(stacking.size())) << "settings not managed";
        if (where(panel) < std::ptrdiff_t(stacking.size())) {
            EXPECT_GT(where(settings), where(panel)) << "the panel covers the settings window";
        }
    }

    test::PrivateSecretService secrets{home.path() / "secrets"};
    AiServer ai;
    std::unique_ptr<test::PrivateDesktop> desktop;
    std::unique_ptr<test::WestonSession> wayland;
    int debuggingPort = 0;
    QString currentDisplay;
    QByteArray previousDisplay;
    bool displayChanged = false;
};

// Each set-up is a test of its own, so each gets its time and they can run
// side by side.
using LightDesktop = UserDesktops;
using Qt6ctDarkDesktop = UserDesktops;
using AdwaitaDarkDesktop = UserDesktops;
using DesktopWithoutTray = UserDesktops;
using PanelWidths = UserDesktops;
using KeyboardOnly = UserDesktops;
using WaylandDesktop = UserDesktops;

// The suite's own desktops come up every time: their window manager takes
// the screen however the checks that wait for it happen to meet its start.
TEST(PrivateDesktops, StartEveryTime) {
    for (int start = 0; start < 10; ++start) {
        SCOPED_TRACE(start);
        const test::PrivateDesktop desktop({QSize(640, 480), false});
        ASSERT_EQ(desktop.failure(), "");
        EXPECT_TRUE(test::PrivateDesktop::windowManagerRuns(desktop.display()));
    }
}

TEST_F(LightDesktop, RepliesAndToastsAreReadable) {
    ASSERT_NO_FATAL_FAILURE(useDesktop({}));
    QProcessEnvironment light;
    light.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QString());
    ASSERT_NO_FATAL_FAILURE(startWatched(light));
    ASSERT_NO_FATAL_FAILURE(expectRepliesAndToastsReadable(QStringLiteral("light"), false));
}

// Qt's own theme tool, set to the darker colour scheme it ships.
TEST_F(Qt6ctDarkDesktop, RepliesAndToastsAreReadable) {
    const QString scheme = QStringLiteral("/usr/share/qt6ct/colors/darker.conf");
    ASSERT_TRUE(QFile::exists(scheme)) << "qt6ct is not installed (scripts/install-deps.sh)";
    const auto folder = home.path() / "config" / "qt6ct";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "qt6ct.conf") << "[Appearance]\n"
                                         << "color_scheme_path=" << scheme.toStdString() << "\n"
                                         << "custom_palette=true\n"
                                         << "style=Fusion\n";
    ASSERT_NO_FATAL_FAILURE(useDesktop({}));
    QProcessEnvironment qt6ct;
    qt6ct.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("qt6ct"));
    ASSERT_NO_FATAL_FAILURE(startWatched(qt6ct));
    ASSERT_NO_FATAL_FAILURE(expectRepliesAndToastsReadable(QStringLiteral("qt6ct-darker"), true));
}

// GTK's Adwaita in its dark variant, through Qt's GTK platform theme.
TEST_F(AdwaitaDarkDesktop, RepliesAndToastsAreReadable) {
    ASSERT_TRUE(QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                              QStringLiteral("/platformthemes/libqgtk3.so")))
        << "Qt's GTK platform theme is not installed (scripts/install-deps.sh)";
    ASSERT_NO_FATAL_FAILURE(useDesktop({}));
    QProcessEnvironment gtk;
    gtk.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
    gtk.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark"));
    ASSERT_NO_FATAL_FAILURE(startWatched(gtk));
    ASSERT_NO_FATAL_FAILURE(expectRepliesAndToastsReadable(QStringLiteral("adwaita-dark"), true));
}

// Without a tray host (any Wayland session, many X11 set-ups) the settings
// are reached from the panel and from a later start.
TEST_F(DesktopWithoutTray, SettingsOpenFromThePanelAndALaterStart) {
    ASSERT_NO_FATAL_FAILURE(useDesktop({QSize(1280, 1024), false}));
    ASSERT_NO_FATAL_FAILURE(startWatched());
    ASSERT_FALSE(test::PrivateDesktop::selectionIsOwned(currentDisplay, "_NET_SYSTEM_TRAY_S0"));
    // The start-up hint says how to reach the settings and the panel.
    panelShot(QStringLiteral("no-tray-start"));
    ASSERT_NO_FATAL_FAILURE(callUpWithHotKey());
    key(QStringLiteral("ctrl+comma"));
    ASSERT_NO_FATAL_FAILURE(expectSettingsAbovePanel(QStringLiteral("no-tray-settings")));
    // The window manager's close key closes it.
    key(QStringLiteral("alt+F4"));
    EXPECT_TRUE(pollUntil([&] { return settingsWindow().isEmpty(); })) << "it did not close";
    // The desktop entry's Settings action starts the program so.
    EXPECT_EQ(launchAgain({QStringLiteral("--settings")}), 0);
    ASSERT_NO_FATAL_FAILURE(expectSettingsAbovePanel(QStringLiteral("no-tray-settings-again")));
    program.terminate();
    expectCleanExit();
}

// From the narrowest panel to the screen's width, the reply shows whole and
// readable once the panel has its width.
TEST_F(PanelWidths, TheConversationShowsAtEveryWidth) {
    const QSize screen(1600, 1000);
    ASSERT_NO_FATAL_FAILURE(useDesktop({screen, true}));
    ASSERT_NO_FATAL_FAILURE(startWatched());
    ASSERT_NO_FATAL_FAILURE(callUpWithHotKey());
    ASSERT_TRUE(ask("How do rivers shape the land?")) << questionsAsked();
    ASSERT_TRUE(waitForReplyOnScreen("leaves a gorge behind.", QStringLiteral("width-start")));
    const test::DevToolsPages devTools(debuggingPort);
    for (const int width : {432, 680, 1000, 1400, screen.width()}) {
        SCOPED_TRACE(width);
        const QString panel = waitForWindow();
        ASSERT_FALSE(panel.isEmpty());
        const QRect before = panelPlace();
        // As a person widens it and keeps it on the screen.
        run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), panel, QString::number(width),
                                        QString::number(before.height())});
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowmove"), panel, QString::number((screen.width() - width) / 2),
             QString::number(before.y())});
        QRect place;
        std::optional<ReplyPage> page;
        std::optional<ReplyOnScreen> seen;
        std::string failure;
        const bool shown = pollUntil(
            [&] {
                place = panelPlace();
                failure.clear();
                page = replyPage(devTools, "leaves a gorge behind.", failure);
                const QImage shot = panelShot(QStringLiteral("width-%1").arg(width));
                seen = page && !shot.isNull() ? readReply(shot, *page) : std::nullopt;
                return place.width() == width && page && !page->clipped && seen &&
                       seen->ink.contrast >= 4.5;
            },
            20000);
        EXPECT_TRUE(shown) << "panel " << place.width() << " wide; "
                           << (!page           ? failure
                               : page->clipped ? std::string("the reply is cut off")
                               : !seen         ? std::string("the reply is not on the screen")
                                               : describe(seen->ink));
    }

    // A reply streamed in small pieces gets its row's full height once it
    // has ended.
    ASSERT_TRUE(ask("Tell me the long story in pieces.")) << questionsAsked();
    std::optional<ReplyPage> story;
    EXPECT_TRUE(pollUntil(
        [&] {
            std::string failure;
            story = replyPage(devTools, "end of the long story.", failure);
            return story && !story->clipped;
        },
        20000))
        << (story ? "the reply's view is " + std::to_string(story->view.height()) + " high, cut off"
                  : std::string("the reply is not shown"));
    panelShot(QStringLiteral("width-streamed-story"));
    program.terminate();
    expectCleanExit();
}

// The panel's main road with the keyboard alone.
TEST_F(KeyboardOnly, TheMainRoadNeedsNoMouse) {
    ASSERT_NO_FATAL_FAILURE(useDesktop({}));
    ASSERT_NO_FATAL_FAILURE(startWatched());
    ASSERT_NO_FATAL_FAILURE(callUpWithHotKey());
    const std::string first = "How do rivers shape the land?";
    ASSERT_TRUE(ask(first)) << questionsAsked();
    ASSERT_TRUE(waitForReply("leaves a gorge behind.").has_value());

    // Stop: from the message field back over the history button to the
    // stop control, pressed with the space bar.
    ASSERT_TRUE(ask("Tell me an endless tale.")) << questionsAsked();
    // Once its text shows, it is streaming: the stop control is there.
    ASSERT_TRUE(waitForReplies("leaves a gorge behind.", 2)) << "the endless reply does not show";
    // The panel kept the keyboard through its reply views' start.
    const QString panel = waitForWindow();
    EXPECT_TRUE(pollUntil([&] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}) == panel;
    })) << "the panel lost the keyboard";
    // The control with the focus wears the focus mark: an outline in the
    // named blue, a colour nothing else of this page is drawn in.
    const auto focusMarkPixels = [](const QImage& shot) {
        int marked = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                marked += std::abs(pixel.red() - 0x1a) < 24 &&
                          std::abs(pixel.green() - 0x73) < 24 && std::abs(pixel.blue() - 0xe8) < 24;
            }
        return marked;
    };
    const int unmarked = focusMarkPixels(panelShot(QStringLiteral("keyboard-endless")));
    key(QStringLiteral("shift+Tab shift+Tab"));
    EXPECT_TRUE(pollUntil([&] {
        return focusMarkPixels(panelShot(QStringLiteral("keyboard-stop-focused"))) > unmarked + 40;
    })) << "no focus mark shows";
    key(QStringLiteral("space"));
    ASSERT_TRUE(ai.server.waitForDisconnect(std::chrono::seconds(20))) << "the reply goes on";
    panelShot(QStringLiteral("keyboard-stopped"));

    // Stopped, the message field takes text again (it is read-only while a
    // reply streams): back to it, a letter typed shows there (more than its
    // caret's blinking changes), and goes again.
    const auto messageField = [](const QImage& shot) {
        return shot.copy(0, shot.height() * 88 / 100, shot.width() * 80 / 100,
                         shot.height() * 12 / 100);
    };
    key(QStringLiteral("Tab Tab"));
    const QImage empty = messageField(panelShot(QStringLiteral("keyboard-field-again")));
    key(QStringLiteral("x"));
    const bool typed = pollUntil([&] {
        const QImage now = messageField(panelShot(QStringLiteral("keyboard-letter-typed")));
        int changed = 0;
        for (int y = 0; y < std::min(now.height(), empty.height()); ++y)
            for (int x = 0; x < std::min(now.width(), empty.width()); ++x)
                changed += now.pixel(x, y) != empty.pixel(x, y);
        return changed > 40;
    });
    ASSERT_TRUE(typed) << "what is typed does not reach the message field";
    key(QStringLiteral("BackSpace"));

    // A new tab starts a conversation of its own.
    ASSERT_TRUE(switchPage(QStringLiteral("ctrl+shift+n"), QStringLiteral("keyboard-new-tab")))
        << "no new tab shows: " << switchFailure;
    const std::string second = "What is a delta?";
    ASSERT_TRUE(ask(second)) << questionsAsked();
    const auto requestFor = [&](const std::string& question) {
        for (const auto& request : ai.server.requests())
            if (questionOf(request) == question) return request.body;
        return std::string();
    };
    EXPECT_EQ(requestFor(second).find(first), std::string::npos) << "not a new conversation";

    // Tabs do not wrap around: the previous tab is the first conversation,
    // and the next one after it the new conversation again.
    ASSERT_TRUE(
        switchPage(QStringLiteral("ctrl+bracketleft"), QStringLiteral("keyboard-previous-tab")))
        << "the previous tab does not show: " << switchFailure;
    const std::string third = "And a canyon?";
    ASSERT_TRUE(ask(third)) << questionsAsked();
    // The first conversation as sent: it carries the first question.
    const auto ofFirst = [&](const std::string& body) {
        return body.find(first) != std::string::npos;
    };
    EXPECT_TRUE(ofFirst(requestFor(third))) << "not the first conversation";
    ASSERT_TRUE(
        switchPage(QStringLiteral("ctrl+bracketright"), QStringLiteral("keyboard-next-tab")))
        << "the next tab does not show: " << switchFailure;
    const std::string fourth = "And an estuary?";
    ASSERT_TRUE(ask(fourth)) << questionsAsked();
    EXPECT_NE(requestFor(fourth).find(second), std::string::npos) << "not the new conversation";
    EXPECT_FALSE(ofFirst(requestFor(fourth))) << "not the new conversation";

    // History: back from the message field to its button, opened with the
    // space bar and closed with Escape, which leaves the focus on the button;
    // opened again from there, Return picks a past conversation.
    const auto programWindows = [&] {
        return run(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--all"),
                    QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(program.processId()), QStringLiteral("--name"),
                    QStringLiteral(".*")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size();
    };
    ASSERT_TRUE(waitForReply("leaves a gorge behind.").has_value());
    const auto shown = programWindows();
    key(QStringLiteral("shift+Tab space"));
    EXPECT_TRUE(pollUntil([&] { return programWindows() > shown; })) << "no history pop-up";
    panelShot(QStringLiteral("keyboard-history"));
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(pollUntil([&] { return programWindows() == shown; })) << "Escape left it open";
    key(QStringLiteral("space"));
    EXPECT_TRUE(pollUntil([&] { return programWindows() > shown; })) << "no history pop-up";
    // The pop-up shows before its list has the keys on a busy machine:
    // keys pressed in that moment go nowhere, and a person presses again.
    EXPECT_TRUE(pollUntil([&] {
        key(QStringLiteral("Down Return"));
        return pollUntil([&] { return programWindows() == shown; }, 3000);
    })) << "no choice made";
    const std::string fifth = "Where do rivers end?";
    ASSERT_TRUE(ask(fifth)) << questionsAsked();
    const std::string asked = requestFor(fifth);
    EXPECT_TRUE(asked.find(first) != std::string::npos || asked.find(second) != std::string::npos)
        << "no past conversation was opened: " << asked;

    // Settings open above the panel with the keyboard on them; the window
    // manager's close key closes them and the panel has the keyboard again.
    key(QStringLiteral("ctrl+comma"));
    ASSERT_NO_FATAL_FAILURE(expectSettingsAbovePanel(QStringLiteral("keyboard-settings")));
    key(QStringLiteral("alt+F4"));
    EXPECT_TRUE(pollUntil([&] { return settingsWindow().isEmpty(); })) << "settings stay open";
    ASSERT_TRUE(ask("Is the panel still listening?")) << questionsAsked();

    // The hot key puts the panel away.
    const QString listening = waitForWindow();
    key(QStringLiteral("ctrl+alt+space"));
    EXPECT_TRUE(pollUntil([&] { return !isMapped(listening); })) << "the hot key did not hide it";
    program.terminate();
    expectCleanExit();
}

// A Wayland session: the program runs through XWayland, its panel centred
// on the screen as under X11, and what is typed into it is answered.
TEST_F(WaylandDesktop, ThePanelIsCentredAndRepliesAreReadable) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty());
    const QSize screen(1280, 1024);
    // Weston in a window of a desktop of the test's own, with a keyboard as
    // a user's session has: the headless one gives the keyboard to no
    // window it manages.
    ASSERT_NO_FATAL_FAILURE(useDesktop({screen + QSize(120, 120), false}));
    wayland = std::make_unique<test::WestonSession>(screen, currentDisplay);
    ASSERT_TRUE(wayland->isRunning()) << "weston gave no X display";
    useDisplay(wayland->xDisplay());
    QProcessEnvironment session;
    session.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland->socketPath());
    session.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    ASSERT_NO_FATAL_FAILURE(startWatched(session));
    // Weston's window manager maps each X window at the corner of its work
    // area: the panel moves itself to the middle, and so does the window
    // that takes its place when the first reply view joins it.
    const auto expectCentred = [&](const char* when) {
        QRect place;
        EXPECT_TRUE(pollUntil([&] {
            place = panelPlace();
            return std::abs(place.center().x() - screen.width() / 2) <= 2 &&
                   std::abs(place.center().y() - screen.height() / 2) <= 2;
        })) << when
            << ", the panel is at " << place.x() << "," << place.y() << " " << place.width() << "x"
            << place.height();
    };
    expectCentred("at start");
    // Typed only once the panel has the keyboard, as a person waits for the
    // caret: weston hands it over a moment after the panel shows.
    const QString panel = waitForWindow();
    ASSERT_TRUE(pollUntil([&] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}) == panel;
    })) << "the panel did not take the keyboard";
    ASSERT_TRUE(ask("How do rivers shape the land?")) << questionsAsked();
    const auto reply =
        waitForReplyOnScreen("leaves a gorge behind.", QStringLiteral("wayland-reply"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_GE(reply->ink.contrast, 4.5) << describe(reply->ink);
    expectCentred("after the first reply");
    program.terminate();
    expectCleanExit();
}

}  // namespace
}  // namespace morlane
