/*
 * Gives the end-to-end tests a scripted chat server reply, ways to read what the program stored
 * and shows, and the steps of a person at the keyboard. An account is stored before the program
 * starts, the panel is then called up by its hot key, and the question is typed into whatever
 * window has the focus. Results are read from outside the program: its database file, its web
 * pages through remote debugging, and grabs of the screen. Since the program runs on its own time,
 * the steps that depend on it poll for a state.
 */
#include "tests/app/AskingProgram.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QColor>
#include <QGuiApplication>
#include <QHostAddress>
#include <QPixmap>
#include <QScreen>
#include <QTcpServer>
#include <algorithm>
#include <chrono>

#include "platform/qt/KeychainSecretStore.h"
#include "tests/support/qt/Screenshots.h"

namespace morlane::test {

std::string replyChunk(const nlohmann::json& delta, const nlohmann::json& finish,
                       const std::string& model) {
    // The extra braces around the choice make "choices" an array holding one object.
    const nlohmann::json body = {
        {"id", "chatcmpl-e2e"},
        {"object", "chat.completion.chunk"},
        {"created", 1700000000},
        {"model", model},
        {"choices", {{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}}}};
    return "data: " + body.dump() + "\n\n";
}

// The pieces are cut by bytes: 10 bytes with a piece of 4 give contents of 4, 4 and 2 bytes, six
// events in all with the role, the stop and the end mark. The piece must be above zero or the loop
// never advances, and a cut inside a multi-byte UTF-8 character makes dump() throw.
std::vector<std::string> replyEvents(const std::string& answer, std::size_t piece) {
    std::vector<std::string> events;
    events.push_back(replyChunk({{"role", "assistant"}, {"content", ""}}));
    for (std::size_t at = 0; at < answer.size(); at += piece)
        events.push_back(replyChunk({{"content", answer.substr(at, piece)}}));
    events.push_back(replyChunk(nlohmann::json::object(), "stop"));
    events.push_back("data: [DONE]\n\n");
    return events;
}

// Port 0 lets the system choose. The probe closes on return, which frees the port for the program
// but does not reserve it; 0 means that listening failed.
int freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

std::vector<StoredMessage> storedMessages(const std::filesystem::path& file) {
    std::vector<StoredMessage> rows;
    sqlite3* db = nullptr;
    // Read-only, so polling before the program has made its database gives an empty list and
    // creates no file.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT role, content, endedByError FROM chatMessage ORDER BY createdAt",
                           -1, &statement, nullptr);
        // The statement stays null when it cannot be prepared, for instance while the table does
        // not exist yet.
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                            reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                            sqlite3_column_int(statement, 2) != 0});
        sqlite3_finalize(statement);
    }
    // SQLite can hand out a handle even when opening fails, so it is closed on both paths.
    sqlite3_close(db);
    return rows;
}

std::string listed(const std::vector<StoredMessage>& messages) {
    std::string text;
    // Dumping the content as JSON escapes its line breaks, which keeps each message on one line.
    for (const auto& message : messages)
        text += message.role + ": " + nlohmann::json(message.content).dump() +
                (message.endedByError ? " (ended by an error)" : "") + "\n";
    return text.empty() ? "no messages\n" : text;
}

bool isUnpainted(const QImage& image) {
    if (image.isNull()) return true;
    qint64 black = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if ((image.pixel(x, y) & 0xffffff) == 0) ++black;
    // Rounded up to match the sampling: a width of 10 is looked at in columns 0, 4 and 8, and (10
    // + 3) / 4 is 3. Exactly half black still counts as painted.
    const qint64 looked = qint64((image.height() + 3) / 4) * ((image.width() + 3) / 4);
    return black * 2 > looked;
}

bool showsRedTextLine(const QImage& image, int minWidth) {
    // Bands of a text line's height. Glyphs leave red in many columns along
    // the line; an icon or an avatar's ring only in a few.
    constexpr int band = 16;
    const auto isRed = [](QColor c) {
        return c.red() > 180 && c.green() < 120 && c.blue() < 120 && c.red() - c.green() > 100;
    };
    // Bands overlap by half, so text on rows 12 to 19, split between bands 0 and 16, lies whole in
    // the one starting at 8.
    for (int top = 0; top < image.height(); top += band / 2) {
        int columns = 0;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = top; y < std::min(top + band, image.height()); ++y) {
                if (isRed(image.pixelColor(x, y))) {
                    ++columns;
                    // A column counts once per band, however many red pixels it has.
                    break;
                }
            }
        }
        if (columns >= minWidth) return true;
    }
    return false;
}

nlohmann::json evaluateInReplyPages(const DevToolsPages& devTools, const std::string& script,
                                    std::string& failure) {
    for (const auto& page : devTools.pages(failure)) {
        if (page.url.find("/markdown/index.html") == std::string::npos) continue;
        const auto value = DevToolsPages::evaluate(page, script, failure);
        // A script answers null to say that its content is not on this page, and the search goes
        // on.
        if (value && !value->is_null()) return *value;
    }
    return nullptr;
}

void AskingProgram::storeAccount(const std::string& host) {
    KeychainSecretStore keychain([](const KeychainSecretStore::Failure& failure) {
        ADD_FAILURE() << failure.item << ": " << failure.description;
    });
    keychain.setText("OpenAIHost", host);
    keychain.setText("OpenAIKey", std::string("sk-e2e"));
    keychain.setText("AiSource_v2", std::string("openai"));
    // Waits for the writes so that a program started next finds the whole account.
    EXPECT_TRUE(keychain.waitForWrites(std::chrono::seconds(20)));
}

void AskingProgram::pressHotKey() {
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+space")});
}

QString AskingProgram::callUpPanel() {
    const QString window = waitForWindow();
    if (window.isEmpty()) {
        ADD_FAILURE() << "no panel: " << program.readAllStandardError().constData();
        return {};
    }
    // A key pressed before the program holds the hot key would not reach it.
    if (!pollUntil(panelHotKeyIsHeldElsewhere)) {
        ADD_FAILURE() << "the program holds no hot key";
        return {};
    }
    // Compared as numbers; output that is no number becomes 0 and does not match the panel.
    const auto hasKeyboard = [&] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).toULongLong() ==
               window.toULongLong();
    };
    // Put away only once it has had the keyboard, as a person sees it
    // first: the panel gives the focus back where it was when it went.
    EXPECT_TRUE(pollUntil(hasKeyboard)) << "the panel did not take the keyboard";
    pressHotKey();
    EXPECT_TRUE(pollUntil([&] { return !isMapped(window); })) << "the hot key did not hide it";
    pressHotKey();
    EXPECT_TRUE(pollUntil([&] { return isMapped(window); })) << "the hot key did not show it";
    // Typing before the window manager has given it the keyboard would
    // type into nothing.
    EXPECT_TRUE(pollUntil(hasKeyboard)) << "the panel did not take the keyboard again";
    // The checks after the first two only record a failure, so an id returned here does not prove
    // that they passed.
    return window;
}

void AskingProgram::ask(const std::string& question, const QString& typedShot) {
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                    QStringLiteral("30"), QString::fromStdString(question)});
    // Taken before Return, while the question is still unsent.
    if (!typedShot.isEmpty()) screenshot(typedShot);
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
}

QImage AskingProgram::screenshot(const QString& name) {
    QImage shot;
    EXPECT_TRUE(pollUntil([&] {
        // The window is looked up again on each try, so a panel that got a new window is still
        // found; shootWindow stays with the id it was given.
        shot =
            QGuiApplication::primaryScreen()->grabWindow(waitForWindow().toULongLong()).toImage();
        return !isUnpainted(shot);
    })) << "no screenshot of a painted panel: "
        << name.toStdString();
    saveScreenshot(shot, name);
    return shot;
}

QImage AskingProgram::shootWindow(const QString& window, const QString& name) {
    QImage shot;
    EXPECT_TRUE(pollUntil([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(window.toULongLong()).toImage();
        return !isUnpainted(shot);
    })) << name.toStdString()
        << " was not painted";
    saveScreenshot(shot, name);
    return shot;
}

}  // namespace morlane::test
