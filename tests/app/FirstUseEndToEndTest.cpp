#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/app/AskingProgram.h"
#include "tests/app/PrivateSecretService.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificate.h"
#include "tests/support/qt/Screenshots.h"

// A new user's first steps with the real program: a question asked before
// any back end is set up, the key saved in the settings window it leads to,
// and a reply the server breaks off, seen again after a restart.
namespace morlane {
namespace {

using test::pollUntil;
using test::run;

// One suite per test: each test's secret service is its process's session
// bus, and CTest runs a process per suite.
class FirstUseEndToEnd : public test::AskingProgram {
protected:
    // A shown window of the program with this title; empty when none shows
    // in time.
    QString waitForTitled(const QString& title) {
        QString found;
        const bool shown = pollUntil([&] {
            found = run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--all"),
                         QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                         QString::number(program.processId()), QStringLiteral("--name"),
                         QStringLiteral("^%1$").arg(title)},
                        10000)
                        .section(QLatin1Char('\n'), 0, 0);
            return !found.isEmpty();
        });
        return shown ? found : QString();
    }

    void key(const QString& keys) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"), keys});
    }

    void type(const QString& text) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    }

    QProcessEnvironment trusting(const test::TestCertificate& certificate) {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("SSL_CERT_FILE"),
                     QString::fromStdString(certificate.certificateFile()));
        return extra;
    }
};

using BrokenReplyEndToEnd = FirstUseEndToEnd;

// Nothing set up: the built-in server is the back end, and it has no
// address. The question goes nowhere; the settings open on that back end's
// tab. An OpenAI key saved there makes OpenAI the back end, with its own
// first model instead of the built-in server's routed one.
TEST_F(FirstUseEndToEnd, AFirstQuestionLeadsToTheBackEndsTabAndTheSavedKeyBringsItsModel) {
    test::PrivateSecretService secrets(home.path() / "secrets");
    ASSERT_EQ(secrets.failure(), "");
    const test::TestCertificate certificate;
    test::LoopbackServer ai(certificate.tls());
    const std::string answer = "Hello, new user.";
    ai.route("POST", "/v1/chat/completions",
             test::LoopbackServer::Reply::events(test::replyEvents(answer)));

    start(trusting(certificate));
    ASSERT_FALSE(callUpPanel().isEmpty());
    ask("Hello?");

    // The settings window comes up on the account pane.
    const QString settings = waitForTitled(QStringLiteral("Account"));
    screenshot(QStringLiteral("first-use-question-refused"));
    ASSERT_FALSE(settings.isEmpty()) << "no account pane came up\n"
                                     << windowsOfProgram().toStdString();
    shootWindow(settings, QStringLiteral("first-use-account-pane"));
    EXPECT_TRUE(ai.requests().empty());

    // OpenAI's tab is the first, at the left; its address and key fields
    // and Save are clicked where the pane lays them out.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), settings});
    ASSERT_TRUE(pollUntil([&] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).toULongLong() ==
               settings.toULongLong();
    })) << "the settings window did not take the keyboard";
    const auto clickAt = [&](const char* x, const char* y) {
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                        settings, QString::fromLatin1(x), QString::fromLatin1(y),
                                        QStringLiteral("click"), QStringLiteral("1")});
    };
    clickAt("40", "86");
    shootWindow(settings, QStringLiteral("first-use-openai-tab"));
    clickAt("290", "129");
    key(QStringLiteral("ctrl+a"));
    type(QString::fromStdString(ai.baseUrl()));
    clickAt("290", "161");
    type(QStringLiteral("sk-first-use"));
    shootWindow(settings, QStringLiteral("first-use-openai-key-typed"));
    clickAt("426", "663");
    shootWindow(settings, QStringLiteral("first-use-openai-key-saved"));

    // The next question goes to OpenAI with the saved key, naming OpenAI's
    // first model, which the tool bar shows. The person goes back to the
    // panel first: the settings window has the keyboard.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), waitForWindow()});
    ASSERT_FALSE(callUpPanel().isEmpty());
    ask("Hello again?");
    const bool asked = ai.waitForRequests(1, std::chrono::seconds(30));
    screenshot(QStringLiteral("first-use-asked-openai"));
    ASSERT_TRUE(asked) << "the question did not reach the server";
    const auto request = ai.requests().front();
    EXPECT_EQ(request.header("authorization"), "Bearer sk-first-use");
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << request.body;
    EXPECT_EQ(body.value("model", ""), "gpt-3.5-turbo") << request.body;
    ASSERT_FALSE(body["messages"].empty()) << request.body;
    EXPECT_EQ(body["messages"].back().value("content", ""), "Hello again?") << request.body;
    EXPECT_TRUE(pollUntil([&] {
        const auto stored = test::storedMessages(conversations());
        return !stored.empty() && stored.back() == test::StoredMessage{"assistant", answer};
    })) << test::listed(test::storedMessages(conversations()));
    program.terminate();
    expectCleanExit();
}

// The server sends the first part of a reply and drops the connection. The
// part that came stays, exactly as sent, and its cell says the reply was cut
// short, in the named red, then and after a restart, when no toast is left
// to say so.
TEST_F(BrokenReplyEndToEnd, AReplyBrokenOffKeepsWhatCameAndSaysSoAfterARestart) {
    test::PrivateSecretService secrets(home.path() / "secrets");
    ASSERT_EQ(secrets.failure(), "");
    const test::TestCertificate certificate;
    test::LoopbackServer ai(certificate.tls());
    const std::string question = "Tell me everything.";
    const std::string part = "Everything begins with a first part of the answer";
    auto events = test::replyEvents(part);
    // Without the closing chunk and [DONE].
    events.resize(events.size() - 2);
    auto reply = test::LoopbackServer::Reply::events(events);
    reply.closeAfterPieces = true;
    ai.route("POST", "/v1/chat/completions", reply);
    storeAccount(ai.baseUrl());

    start(trusting(certificate));
    ASSERT_FALSE(callUpPanel().isEmpty());
    EXPECT_FALSE(test::showsRedTextLine(screenshot(QStringLiteral("broken-reply-before"))));
    ask(question);
    ASSERT_TRUE(ai.waitForRequests(1, std::chrono::seconds(30))) << "the question was not sent";

    const std::vector<test::StoredMessage> expected{{"user", question}, {"assistant", part, true}};
    EXPECT_TRUE(pollUntil([&] { return test::storedMessages(conversations()) == expected; }))
        << test::listed(test::storedMessages(conversations()));
    QImage shot;
    EXPECT_TRUE(pollUntil([&] {
        shot = screenshot(QStringLiteral("broken-reply-marked"));
        return test::showsRedTextLine(shot);
    })) << "the reply's cell shows no mark";
    program.terminate();
    expectCleanExit();

    start(trusting(certificate));
    const QString panel = waitForWindow();
    ASSERT_FALSE(panel.isEmpty());
    screenshot(QStringLiteral("broken-reply-restarted"));
    // The conversation is opened again from the history: its button at the
    // panel's bottom right, then the conversation at the top of the list.
    const auto clickAt = [&](const char* x, const char* y) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), panel, QString::fromLatin1(x),
             QString::fromLatin1(y), QStringLiteral("click"), QStringLiteral("1")});
    };
    clickAt("659", "693");
    screenshot(QStringLiteral("broken-reply-history"));
    clickAt("400", "132");
    // Opening it makes the first reply view, which gives the panel a new
    // window: it is looked up, and may show black until painted, on the way.
    EXPECT_TRUE(pollUntil([&] {
        shot =
            QGuiApplication::primaryScreen()->grabWindow(waitForWindow().toULongLong()).toImage();
        return test::showsRedTextLine(shot);
    })) << "after a restart the reply's cell shows no mark";
    test::saveScreenshot(shot, QStringLiteral("broken-reply-after-restart"));
    EXPECT_EQ(test::storedMessages(conversations()), expected)
        << test::listed(test::storedMessages(conversations()));
    EXPECT_EQ(ai.requests().size(), 1u);
    program.terminate();
    expectCleanExit();
}

}  // namespace
}  // namespace morlane
