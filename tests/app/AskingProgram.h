#pragma once

#include <QImage>
#include <QString>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/app/DevToolsPages.h"
#include "tests/app/RealProgram.h"

// What the tests of questions asked of the real program share: the account
// a person saves, the panel called up and typed into, the reply read back
// from the page, the screen and the stored rows.
namespace morlane::test {

// One streamed chunk of an OpenAI-style reply, as an event.
std::string replyChunk(const nlohmann::json& delta, const nlohmann::json& finish = nullptr,
                       const std::string& model = "gpt-3.5-turbo");

// A whole reply streamed in pieces of `piece` bytes that cut through the
// markup, as servers do, with its closing chunk and [DONE]. (Each piece
// renders the reply again: a long reply comes in larger ones.)
std::vector<std::string> replyEvents(const std::string& answer, std::size_t piece = 7);

// A port on 127.0.0.1 free a moment ago, for the program's debugging server.
int freeLoopbackPort();

// A stored message as the program wrote it.
struct StoredMessage {
    std::string role;
    std::string content;
    bool endedByError = false;
    bool operator==(const StoredMessage&) const = default;
};

// The messages of a conversations file, oldest first; empty when it cannot
// be read.
std::vector<StoredMessage> storedMessages(const std::filesystem::path& file);

// The messages listed, for a failure message.
std::string listed(const std::vector<StoredMessage>& messages);

// Whether most of the image is black, as a window is before its first paint.
bool isUnpainted(const QImage& image);

// Whether the image holds a line of red text whose glyphs cover at least
// `minWidth` columns (the mark of a reply cut short by an error; the error
// toast's bell and an avatar's ring cover far fewer).
bool showsRedTextLine(const QImage& image, int minWidth = 90);

// The value of `script` in the first reply page where it gives something
// other than null; null when no page does.
nlohmann::json evaluateInReplyPages(const DevToolsPages& devTools, const std::string& script,
                                    std::string& failure);

class AskingProgram : public RealProgram {
protected:
    // The account a person would have saved choosing OpenAI: its key and
    // the address of the loopback server, in this test's secret service.
    void storeAccount(const std::string& host);

    void pressHotKey();

    // The panel called up by the hot key once the program holds it, put away
    // and called up again so that it has the keyboard; its window.
    QString callUpPanel();

    // Types the question into the panel and sends it; with a name, the
    // panel is saved as it shows the typed question.
    void ask(const std::string& question, const QString& typedShot = {});

    // The panel as it is on the screen now, saved for the screenshots
    // folder. Its window is made anew when the first reply view joins it
    // (the web view needs a window of another kind), so it is looked up
    // each time.
    QImage screenshot(const QString& name);

    // A window of the program as it is on the screen, once painted: a
    // window the program has just mapped shows black until its first paint,
    // which the start of the web engine can hold back for seconds.
    QImage shootWindow(const QString& window, const QString& name);

    std::filesystem::path conversations() const { return documents() / "gptv3.sqlite"; }
};

}  // namespace morlane::test
