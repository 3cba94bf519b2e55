#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QThread>
#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ai-client/ResponseLimits.h"
#include "tests/app/AskingProgram.h"
#include "tests/app/DevToolsPages.h"
#include "tests/app/PrivateSecretService.h"
#include "tests/support/GzipBlocks.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificate.h"

// The real program against an AI server that means harm and replies that
// do: a compressed stream that unfolds past what a reply may be, a stream
// that drips a byte at a time, pictures from the web in a reply, and a table
// too large to lay out.
namespace morlane {
namespace {

using test::LoopbackServer;
using test::pollUntil;

constexpr std::size_t mebibyte = std::size_t{1} << 20;

// The most memory the process has held so far, in bytes; 0 when it cannot
// be read.
std::size_t peakMemory(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

QProcessEnvironment debuggable(const test::TestCertificate& certificate, int debuggingPort) {
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("SSL_CERT_FILE"),
                 QString::fromStdString(certificate.certificateFile()));
    extra.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"),
                 QStringLiteral("127.0.0.1:%1").arg(debuggingPort));
    // Freed memory goes back at once rather than through the sanitizer's
    // quarantine, so the peak measured is what the program holds.
    QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
    if (!sanitizer.isEmpty()) sanitizer += QLatin1Char(':');
    extra.insert(QStringLiteral("ASAN_OPTIONS"),
                 sanitizer + QStringLiteral("quarantine_size_mb=0"));
    return extra;
}

// One suite per test: each test's secret service is its process's session
// bus, and CTest runs a process per suite.
using HostileServerEndToEnd = test::AskingProgram;
using HostileReplyEndToEnd = test::AskingProgram;

// The first question is answered by a gzip stream of valid events padded
// with comment lines that would unfold to gigabytes: the reply stops at its
// limit, keeps the events before it, and is marked; the program never holds
// the body. The second is answered by one event and then a byte at a time:
// it times out, since no event completes.
TEST_F(HostileServerEndToEnd, AFloodStopsAtTheReplysLimitAndADripTimesOut) {
    test::PrivateSecretService secrets(home.path() / "secrets");
    ASSERT_EQ(secrets.failure(), "");
    const test::TestCertificate certificate;
    LoopbackServer ai(certificate.tls());

    std::string unit;
    for (int i = 0; i < 16; ++i)
        unit +=
            ": " + std::string(mebibyte - 3, 'x') + "\n" + test::replyChunk({{"content", "tok "}});
    const auto blocks = test::gzipBlocks(test::replyChunk({{"role", "assistant"}}) + unit, unit);
    // 4 GiB in all, sent on until the program goes.
    auto flood = test::compressedReply(blocks, 256, "text/event-stream");
    flood.repeatLastPiece = true;
    ASSERT_LT(blocks.opening.size() + 256 * blocks.repeated.size(), 8 * mebibyte)
        << "the flood must be small on the wire";
    auto drip = LoopbackServer::Reply::events({test::replyChunk({{"content", "drip"}}), "."});
    drip.repeatLastPiece = true;
    // A plain reply first, which starts the web engine: what the engine
    // takes is not the flood's.
    const auto plain = LoopbackServer::Reply::events(test::replyEvents("Ready."));
    std::atomic<int> asked{0};
    ai.route("POST", "/v1/chat/completions", [&](const LoopbackServer::Request&) {
        const int number = asked++;
        return number == 0 ? plain : number == 1 ? flood : drip;
    });
    storeAccount(ai.baseUrl());
    const int debuggingPort = test::freeLoopbackPort();
    ASSERT_NE(debuggingPort, 0);

    start(debuggable(certificate, debuggingPort));
    ASSERT_FALSE(callUpPanel().isEmpty());
    ask("Are you there?");
    ASSERT_TRUE(ai.waitForRequests(1, std::chrono::seconds(30))) << "the question was not sent";
    // The first reply starts the web engine, which takes long on a busy
    // machine; the reply is stored once it shows.
    std::vector<test::StoredMessage> stored;
    ASSERT_TRUE(pollUntil(
        [&] {
            stored = test::storedMessages(conversations());
            return stored.size() == 2 && stored[1].content == "Ready.";
        },
        60000))
        << test::listed(stored);
    // Once the reply shows: its page is loaded.
    screenshot(QStringLiteral("hostile-before-flood"));
    const std::size_t before = peakMemory(program.processId());
    ASSERT_GT(before, 0u);
    ASSERT_FALSE(callUpPanel().isEmpty());
    ask("Flood me.");
    ASSERT_TRUE(ai.waitForRequests(2, std::chrono::seconds(30))) << "the question was not sent";

    // Every event within the limit came through, none past it.
    const std::size_t eventsWithinLimit = 16 * (maxStreamBytes / unit.size());
    EXPECT_TRUE(pollUntil(
        [&] {
            stored = test::storedMessages(conversations());
            return stored.size() == 4 && stored[3].endedByError;
        },
        120000))
        << test::listed(stored);
    screenshot(QStringLiteral("hostile-flood-stopped"));
    ASSERT_EQ(stored.size(), 4u) << test::listed(stored);
    const std::size_t tokens = stored[3].content.size() / 4;
    EXPECT_GE(tokens, eventsWithinLimit);
    EXPECT_LT(tokens, eventsWithinLimit + 16);
    EXPECT_TRUE(ai.waitForDisconnect()) << "the transfer went on past the limit";
    // Past the start, the program grew by far less than one limit's worth.
    const std::size_t after = peakMemory(program.processId());
    EXPECT_LT(after, before + maxStreamBytes) << "from " << before << " to " << after << " bytes";

    ASSERT_FALSE(callUpPanel().isEmpty());
    ask("Drip.");
    ASSERT_TRUE(ai.waitForRequests(3, std::chrono::seconds(30))) << "the question was not sent";
    // The time-out of 60 s runs from the one event, however many bytes come
    // after it.
    EXPECT_TRUE(pollUntil(
        [&] {
            stored = test::storedMessages(conversations());
            return stored.size() == 6 && stored[5].endedByError;
        },
        120000))
        << test::listed(stored);
    screenshot(QStringLiteral("hostile-drip-timed-out"));
    ASSERT_EQ(stored.size(), 6u) << test::listed(stored);
    EXPECT_EQ(stored[5], (test::StoredMessage{"assistant", "drip", true}));
    program.terminate();
    expectCleanExit();
}

// What the person sees of a reply page: its remote image placeholders, the
// sources of its images, whether it holds a table, and its code blocks.
const char* const shownReply = R"((() => {
  const content = document.getElementById('content');
  if (!content || !content.textContent.trim()) return null;
  return {
    placeholders: Array.from(content.querySelectorAll('.remote-image'),
                             (p) => p.dataset.address),
    images: Array.from(content.querySelectorAll('img'), (i) => i.getAttribute('src') || ''),
    posters: content.querySelectorAll('[poster]').length,
    tables: content.querySelectorAll('table').length,
    code: Array.from(content.querySelectorAll('pre > code'), (c) => c.textContent),
    text: content.textContent,
  };
})())";

std::string pngPicture() {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A reply whose text names pictures on another server (as Markdown, as an
// <img> and as a video's poster) loads none of them until the person clicks
// one, and then that one alone. A table of 25,000 cells shows as its source.
TEST_F(HostileReplyEndToEnd, RemoteImagesWaitForAClickAndAHugeTableShowsAsItsSource) {
    test::PrivateSecretService secrets(home.path() / "secrets");
    ASSERT_EQ(secrets.failure(), "");
    const test::TestCertificate certificate;
    LoopbackServer ai(certificate.tls());
    LoopbackServer beacon;
    LoopbackServer::Reply picture;
    picture.contentType = "image/png";
    picture.body = pngPicture();
    for (const char* path : {"/markdown.png", "/tag.png", "/poster.png"})
        beacon.route("GET", path, picture);
    const std::string at = beacon.baseUrl();
    const std::string pictures = "Here: ![a chart](" + at + "/markdown.png)\n\n<img src=\"" + at +
                                 "/tag.png\" alt=\"tag\">\n\n<video poster=\"" + at +
                                 "/poster.png\"></video>\n\nThat is all.";
    std::string table = "|";
    for (int c = 0; c < 250; ++c) table += " c" + std::to_string(c) + " |";
    table += "\n|";
    for (int c = 0; c < 250; ++c) table += "---|";
    for (int r = 0; r < 100; ++r) {
        table += "\n|";
        for (int c = 0; c < 250; ++c) table += " " + std::to_string(r) + " |";
    }
    std::atomic<int> asked{0};
    ai.route("POST", "/v1/chat/completions", [&](const LoopbackServer::Request&) {
        return LoopbackServer::Reply::events(asked++ == 0 ? test::replyEvents(pictures)
                                                          : test::replyEvents(table, 8192));
    });
    storeAccount(ai.baseUrl());
    const int debuggingPort = test::freeLoopbackPort();
    ASSERT_NE(debuggingPort, 0);
    const test::DevToolsPages devTools(debuggingPort);
    std::string failure;

    start(debuggable(certificate, debuggingPort));
    ASSERT_FALSE(callUpPanel().isEmpty());
    ask("Show me a chart.");
    nlohmann::json shown;
    const auto showsPlaceholders = [&] {
        shown = test::evaluateInReplyPages(devTools, shownReply, failure);
        return shown.is_object() &&
               shown["text"].get<std::string>().find("That is all.") != std::string::npos;
    };
    ASSERT_TRUE(pollUntil(showsPlaceholders, 30000)) << "no page shows the reply: " << failure;
    screenshot(QStringLiteral("hostile-images-unloaded"));
    EXPECT_EQ(shown["placeholders"], nlohmann::json::array({at + "/markdown.png", at + "/tag.png"}))
        << shown.dump();
    EXPECT_EQ(shown["images"], nlohmann::json::array()) << shown.dump();
    EXPECT_EQ(shown["posters"], 0) << shown.dump();
    // Nothing may reach the server while the reply is only read.
    QThread::msleep(1500);
    EXPECT_TRUE(beacon.requests().empty()) << beacon.requests().front().path;

    const auto clicked = test::evaluateInReplyPages(
        devTools,
        "(() => { const p = document.querySelector('.remote-image'); if (!p) return null;"
        " p.click(); return p.dataset.address; })()",
        failure);
    ASSERT_EQ(clicked, at + "/markdown.png") << failure;
    ASSERT_TRUE(beacon.waitForRequests(1)) << "the click loaded nothing";
    EXPECT_TRUE(pollUntil([&] {
        shown = test::evaluateInReplyPages(devTools, shownReply, failure);
        return shown.is_object() && shown["images"].size() == 1 &&
               shown["images"][0].get<std::string>().rfind("data:image/png;base64,", 0) == 0;
    })) << shown.dump();
    screenshot(QStringLiteral("hostile-image-clicked"));
    const auto fetched = beacon.requests();
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].path, "/markdown.png");
    EXPECT_EQ(shown["placeholders"], nlohmann::json::array({at + "/tag.png"})) << shown.dump();

    ASSERT_FALSE(callUpPanel().isEmpty());
    ask("A large table, please.");
    const std::string header = table.substr(0, table.find('\n'));
    EXPECT_TRUE(pollUntil(
        [&] {
            for (const auto& page : devTools.pages(failure)) {
                const auto value = test::DevToolsPages::evaluate(page, shownReply, failure);
                if (!value || !value->is_object() || (*value)["code"].empty()) continue;
                shown = *value;
                return true;
            }
            return false;
        },
        60000))
        << "no page shows the table's source: " << failure;
    screenshot(QStringLiteral("hostile-table-as-source"));
    EXPECT_EQ(shown["tables"], 0) << "the table was laid out";
    ASSERT_EQ(shown["code"].size(), 1u);
    EXPECT_EQ(shown["code"][0].get<std::string>().substr(0, header.size()), header);
    EXPECT_EQ(beacon.requests().size(), 1u);
    program.terminate();
    expectCleanExit();
}

}  // namespace
}  // namespace morlane
