#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/app/AskingProgram.h"
#include "tests/app/DevToolsPages.h"
#include "tests/app/PrivateSecretService.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificate.h"

// A new user's first question, asked of the real program the way a person
// asks it: the hot key calls the panel up, the question is typed, and the
// reply comes from an OpenAI-style server over HTTPS on loopback whose
// authority the program trusts through SSL_CERT_FILE. What the reply looks
// like is read from the page the person sees, through the web engine's
// remote debugging.
namespace morlane {
namespace {

using test::pollUntil;
using test::run;

const std::string question = "How do I print in C?";
const std::string answer =
    "Use **printf** from the standard library:\n\n"
    "```c\n#include <stdio.h>\nint main(void) { printf(\"hi\\n\"); }\n```\n\nThat is all.";

// What a reply page shows: the text of its bold runs and code blocks.
const char* const renderedReply = R"((() => {
  const content = document.getElementById('content');
  if (!content) return null;
  const texts = (selector) =>
    Array.from(content.querySelectorAll(selector), (element) => element.textContent);
  return {strong: texts('strong'), code: texts('pre > code')};
})())";

// The rendered reply of the first page that shows one, or null.
nlohmann::json findRenderedReply(const test::DevToolsPages& devTools, std::string& failure) {
    const auto shown = test::evaluateInReplyPages(devTools, renderedReply, failure);
    return shown.is_object() && !shown["strong"].empty() ? shown : nlohmann::json();
}

using AskingEndToEnd = test::AskingProgram;

TEST_F(AskingEndToEnd, AQuestionTypedIntoThePanelGetsItsReplyRenderedAndStored) {
    test::PrivateSecretService secrets(home.path() / "secrets");
    ASSERT_EQ(secrets.failure(), "");
    const test::TestCertificate certificate;
    test::LoopbackServer ai(certificate.tls());
    ai.route("POST", "/v1/chat/completions",
             test::LoopbackServer::Reply::events(test::replyEvents(answer)));
    storeAccount(ai.baseUrl());
    const int debuggingPort = test::freeLoopbackPort();
    ASSERT_NE(debuggingPort, 0);

    QProcessEnvironment extra;
    extra.insert(QStringLiteral("SSL_CERT_FILE"),
                 QString::fromStdString(certificate.certificateFile()));
    extra.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"),
                 QStringLiteral("127.0.0.1:%1").arg(debuggingPort));
    start(extra);
    // The hot key puts the panel away and calls it up again, ready to type.
    const QString calledUp = callUpPanel();
    ASSERT_FALSE(calledUp.isEmpty());
    screenshot(QStringLiteral("e2e-panel-called-up"));
    ask(question, QStringLiteral("e2e-question-typed"));

    // The server was asked the question with the stored key.
    const bool asked = ai.waitForRequests(1, std::chrono::seconds(30));
    screenshot(QStringLiteral("e2e-question-sent"));
    ASSERT_TRUE(asked) << "the question was not sent";
    const auto request = ai.requests().front();
    EXPECT_EQ(request.header("authorization"), "Bearer sk-e2e");
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << request.body;
    ASSERT_FALSE(body["messages"].empty()) << request.body;
    EXPECT_EQ(body["messages"].back().value("content", ""), question) << request.body;

    // The reply as the person sees it: markup turned into bold text and a
    // code block.
    const test::DevToolsPages devTools(debuggingPort);
    std::string failure;
    nlohmann::json shown;
    EXPECT_TRUE(pollUntil(
        [&] {
            shown = findRenderedReply(devTools, failure);
            return !shown.is_null();
        },
        30000))
        << "no page shows the reply: " << failure;
    if (!shown.is_null()) {
        EXPECT_EQ(shown["strong"], nlohmann::json::array({"printf"})) << shown.dump();
        ASSERT_EQ(shown["code"].size(), 1u) << shown.dump();
        EXPECT_EQ(shown["code"][0].get<std::string>(),
                  "#include <stdio.h>\nint main(void) { printf(\"hi\\n\"); }\n")
            << shown.dump();
    }
    screenshot(QStringLiteral("e2e-reply-shown"));

    // Both messages are kept, the reply exactly as the server sent it.
    const std::vector<test::StoredMessage> expected{{"user", question}, {"assistant", answer}};
    EXPECT_TRUE(pollUntil([&] { return test::storedMessages(conversations()) == expected; }))
        << test::listed(test::storedMessages(conversations()));

    // The hot key puts the panel away again.
    const QString window = waitForWindow();
    ASSERT_FALSE(window.isEmpty()) << "the panel went away with its reply";
    pressHotKey();
    EXPECT_TRUE(pollUntil([&] { return !isMapped(window); })) << "the hot key did not hide it";

    // A sign-in link opened later goes to this program; the start that
    // carried it leaves at once.
    EXPECT_EQ(launchAgain({QStringLiteral("morlane-oauth://oauth?code=1")}), 0);
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    expectCleanExit();
}

// The first reply starts the web engine inside the panel. With the settings
// window open beside it, the panel keeps the keyboard focus through that
// start: the next question typed goes to its composer and is sent.
// A suite of its own, so a process of its own: a test process that starts
// a second private secret service after the first has gone is ended by a
// SIGTERM of its own.
class FirstReplyFocus : public test::AskingProgram {
protected:
    // The program with an account on a loopback server that answers every
    // question, and its pages open to remote debugging; false when it did
    // not map its panel.
    [[nodiscard]] bool startAnswering(test::LoopbackServer& ai, const test::TestCertificate& ca,
                                      const QStringList& arguments = {}) {
        ai.route("POST", "/v1/chat/completions",
                 test::LoopbackServer::Reply::events(test::replyEvents(answer)));
        storeAccount(ai.baseUrl());
        debuggingPort = test::freeLoopbackPort();
        if (debuggingPort == 0) return false;
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("SSL_CERT_FILE"), QString::fromStdString(ca.certificateFile()));
        extra.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"),
                     QStringLiteral("127.0.0.1:%1").arg(debuggingPort));
        start(extra, arguments);
        return !waitForWindow().isEmpty();
    }

    // The window that has the X input focus, as the X server says.
    static QString focusedWindow() {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    }

    // The program's settings window, once it shows.
    QString settingsWindow() {
        return run(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--all"),
                    QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(program.processId()), QStringLiteral("--name"),
                    QStringLiteral("^(General|Account)$")})
            .section(QLatin1Char('\n'), 0, 0);
    }

    void typeLine(const std::string& text) {
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                        QStringLiteral("30"), QString::fromStdString(text)});
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    }

    int debuggingPort = 0;
};

TEST_F(FirstReplyFocus, ThePanelKeepsTheFocusThroughTheFirstReplyWithTheSettingsOpen) {
    test::PrivateSecretService secrets(home.path() / "secrets");
    ASSERT_EQ(secrets.failure(), "");
    const test::TestCertificate certificate;
    test::LoopbackServer ai(certificate.tls());
    ASSERT_TRUE(startAnswering(ai, certificate, {QStringLiteral("--settings")}))
        << program.readAllStandardError().constData();
    ASSERT_TRUE(pollUntil([&] { return !settingsWindow().isEmpty(); }))
        << windowsOfProgram().toStdString();
    ASSERT_TRUE(pollUntil(test::panelHotKeyIsHeldElsewhere)) << "the program holds no hot key";

    // The panel called up again over the settings, with the focus.
    QString panel = waitForWindow();
    pressHotKey();
    ASSERT_TRUE(pollUntil([&] { return !isMapped(panel); })) << "the hot key did not hide it";
    pressHotKey();
    ASSERT_TRUE(pollUntil([&] { return isMapped(panel) && focusedWindow() == panel; }))
        << "focus on " << focusedWindow().toStdString() << ", panel " << panel.toStdString();

    typeLine(question);
    ASSERT_TRUE(ai.waitForRequests(1, std::chrono::seconds(30))) << "the question was not sent";
    const test::DevToolsPages devTools(debuggingPort);
    std::string failure;
    ASSERT_TRUE(pollUntil([&] { return !findRenderedReply(devTools, failure).is_null(); }, 30000))
        << "no page shows the reply: " << failure;
    screenshot(QStringLiteral("e2e-focus-after-first-reply"));

    // The panel keeps the focus, whatever window it has now, and typing
    // reaches its composer.
    panel = waitForWindow();
    EXPECT_EQ(focusedWindow().toStdString(), panel.toStdString())
        << "settings: " << settingsWindow().toStdString();
    const std::string next = "And in C++?";
    typeLine(next);
    ASSERT_TRUE(ai.waitForRequests(2, std::chrono::seconds(30)))
        << "the next question did not reach the composer";
    const auto body = nlohmann::json::parse(ai.requests().at(1).body, nullptr, false);
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body["messages"].back().value("content", ""), next);
    program.terminate();
    expectCleanExit();
}

}  // namespace
}  // namespace morlane
