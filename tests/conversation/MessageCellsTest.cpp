/*
 * Checks the chat's two row widgets, ChatRightCell for the user's messages and ChatLeftCell for
 * replies, by setting messages on them and reading back their child widgets, reported heights,
 * clipboard text and grabbed pixels. The user cell tests move time by hand, while the reply tests
 * run an engine against a loopback server on the application's event loop and so wait for a state
 * with waitUntil. ShownRow and ScrolledRow put a cell in a window and take it out again before the
 * window is destroyed, because the test owns the cell. Child widgets are found by object name or
 * type, so renaming one in a cell breaks the tests that look it up. A reply's height travels from
 * its page to the cell, then to the message's markdownH and the heightChanged signal, and most of
 * the reply tests follow some part of that path.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "conversation/ChatFileBar.h"
#include "conversation/ChatImageView.h"
#include "conversation/ChatLeftCell.h"
#include "conversation/ChatRightCell.h"
#include "conversation/MessageCellParts.h"
#include "conversation/ThumbnailGenerator.h"
#include "conversation/markdown/ContentWebView.h"
#include "conversation/markdown/MarkdownWebView.h"
#include "engine/ChatReplies.h"
#include "engine/ChatTabs.h"
#include "platform/FileUrl.h"
#include "platform/Uuid.h"
#include "platform/qt/QtScheduler.h"
#include "store/ImageCache.h"
#include "store/ImageLoader.h"
#include "tests/conversation/CellTestSupport.h"
#include "tests/conversation/ReplyViewHarness.h"
#include "tests/conversation/ThumbnailFixtures.h"
#include "tests/engine/ConversationDriver.h"
#include "tests/engine/EngineHarness.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/qt/Screenshots.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/NamedColors.h"
#include "ui-kit/SystemContentView.h"
#include "ui-kit/indicator/ZelActivityIndicatorView.h"

namespace morlane::test {
namespace {

using FilePtr = std::shared_ptr<ChatMessageFile>;
using MessagePtr = std::shared_ptr<ChatMessage>;
using Reply = LoopbackServer::Reply;

// QIcon has no comparison of its own, so icons are drawn at one fixed size and compared as images.
QImage iconImage(const QIcon& icon) {
    return icon.pixmap(14, 14).toImage();
}

// Both sides go through iconImage(), so a match means equal pixels at 14 by 14. The expected icon
// is made anew on each call.
bool showsSymbol(const QToolButton& button, std::string_view symbol) {
    return iconImage(button.icon()) == iconImage(desktopSymbol(symbol));
}

// Clicks `copy` until the clipboard holds `text`. The tests share one X
// display and its clipboard: another test copying in the same moment can
// take the selection, or have ours refused (the server turns away an owner
// whose time is older than the last one's) before this process has heard of
// the change. A person whose copy was lost that way would click again.
[[nodiscard]] bool copyToClipboard(QToolButton& copy, const QString& text) {
    // Ten tries of up to 1000 ms each: a copy that never arrives fails after about ten seconds.
    // The click comes before the look at the clipboard, so the button has been pressed at least
    // once even when the clipboard already held the text.
    for (int attempt = 0; attempt < 10; ++attempt) {
        copy.click();
        // Returns as soon as the text is there, not at the end of the second: callers go on to
        // look for the checkmark, which the button shows for a limited time.
        if (waitUntil([&] { return QGuiApplication::clipboard()->text() == text; }, 1000))
            return true;
    }
    return false;
}

// The path is turned into a URL without a look at the disk, so a test can attach a file that was
// never written, as "gone.txt" is. The owning message's id is the same "m" for each attachment.
FilePtr attachment(const std::string& id, const std::filesystem::path& path, ChatFileType type,
                   ChatFileMode mode = ChatFileMode::none) {
    return std::make_shared<ChatMessageFile>(
        ChatMessageFile::make(id, "m", type, fileUrlFromPath(path), std::nullopt, mode));
}

// Each message gets a new id but the fixed conversation id "c1"; ask() puts the real
// conversation's id in before it sends one. Tests that need a finished reply set isLoaded
// themselves.
MessagePtr message(Chat::Role role, std::string text, std::int64_t token = 0,
                   ChatMessage::FileList files = {}) {
    return std::make_shared<ChatMessage>(makeUuidString(), std::nullopt, "c1", role,
                                         std::move(text), std::chrono::system_clock::now(), token,
                                         13, std::move(files), false);
}

// QFont gives -1 here for a font whose size was set in points, so a cell that changed to point
// sizes would fail the size checks.
int pixelSize(const QWidget& widget) {
    return widget.font().pixelSize();
}

// Shows a cell in a window of its own, as a row of a list would.
struct ShownRow {
    // Adding the cell to the layout makes the window its parent. The stretch below it takes the
    // spare height, so a short cell isn't pulled out to the window's 420 pixels.
    explicit ShownRow(QWidget& cell, int width = 560) {
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&cell);
        layout->addStretch(1);
        window.resize(width, 420);
        window.show();
    }
    // Runs before the window member is destroyed, which would otherwise delete the cell as its
    // child, although the cell sits on the stack or in a unique_ptr. Declare the cell before the
    // row, so that the row goes first.
    ~ShownRow() {
        // The cell belongs to its test.
        if (auto* cell = window.layout()->itemAt(0)->widget()) cell->setParent(nullptr);
    }
    QWidget window;
};

// ---- user cell --------------------------------------------------------------

class ChatRightCellTest : public ::testing::Test {
protected:
    // The members below are already built when this body runs, so the folder exists. "gone.txt",
    // which one test attaches, is left out here on purpose: it stands for a missing file.
    ChatRightCellTest() {
        writeFile(folder / "photo.jpg", encodedImage({900, 600}, "JPEG", QColor(40, 140, 220)));
        writeFile(folder / "second.png", encodedImage({300, 300}, "PNG", QColor(230, 120, 40)));
        writeFile(folder / "paper.pdf", onePagePdf());
        writeFile(folder / "data.zzqx", QByteArray("opaque bytes"));
    }

    FilePtr image(const char* name) { return attachment(name, folder / name, ChatFileType::image); }
    FilePtr document(const char* name) {
        return attachment(name, folder / name, ChatFileType::file);
    }

    // Declared first and so destroyed last: the cache below keeps its files inside this folder.
    TempDir folder;
    QtScheduler scheduler;
    // The cells get this clock as their scheduler, while thumbnails, notifications and image
    // loading use the real one above. A cell's timed changes therefore wait for advance(), and
    // background work still finishes by itself through the event loop.
    ManualScheduler clock;
    NotificationCenter notifications{scheduler};
    ThumbnailGenerator thumbnails{scheduler};
    std::unique_ptr<ImageCache> cache = std::make_unique<ImageCache>(folder / "cache");
    // The fetch function answers at once with nothing, so no picture comes in through it.
    ImageLoader images{*cache, [](const std::string&, auto done) { done(std::nullopt); },
                       scheduler};
    MessageCellServices services{
        .scheduler = clock, .files = {&thumbnails, &notifications}, .images = &images};
};

// One attachment that isn't an image is enough to move all of them to the bar: a PDF with a photo
// gives two chips and no strip. The cases share one cell, so each also checks that what the case
// before it showed has gone.
TEST_F(ChatRightCellTest, AttachmentsShowAsStripOrBarByTheirKind) {
    struct Case {
        const char* what;
        ChatMessage::FileList files;
        bool bar;
        bool strip;
        std::size_t chips;
    };
    const std::vector<Case> cases = {
        {"images only", {image("photo.jpg"), image("second.png")}, false, true, 0},
        {"a PDF and an image", {document("paper.pdf"), image("photo.jpg")}, true, false, 2},
        {"nothing", {}, false, false, 0},
        {"an unknown type and a missing file",
         {document("data.zzqx"), document("gone.txt")},
         true,
         false,
         2},
    };
    ChatRightCell cell(services);
    ShownRow row(cell);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cell.setMessage(message(Chat::Role::user, "look at these", 57, c.files));
        auto* bar = cell.findChild<ChatFileBar*>();
        auto* strip = cell.findChild<ChatImageView*>();
        // isVisibleTo() asks whether the widget would show if the cell did, so the answer doesn't
        // depend on the window system having shown the window yet.
        EXPECT_EQ(bar->isVisibleTo(&cell), c.bar);
        EXPECT_EQ(strip->isVisibleTo(&cell), c.strip);
        if (c.bar) {
            EXPECT_EQ(bar->visibleCells().size(), c.chips);
        }
        EXPECT_EQ(bar->contentInsets(), QMargins());
    }
}

TEST_F(ChatRightCellTest, TextTokensNameAndTimeShowAsSet) {
    ChatRightCell cell(services);
    auto m = message(Chat::Role::user, "<b>not bold</b> & plain", 57);
    cell.setMessage(m);
    EXPECT_EQ(cell.findChild<QLabel*>(QStringLiteral("tokenLabel"))->text(),
              QStringLiteral("token: 57"));
    auto* content = cell.findChild<QLabel*>(QStringLiteral("contentLabel"));
    EXPECT_EQ(content->text(), QStringLiteral("<b>not bold</b> & plain"));
    // The text alone proves nothing, since a QLabel returns the same string when it draws it as
    // rich text. With the default format the <b> would be taken for markup and the words would
    // turn bold.
    EXPECT_EQ(content->textFormat(), Qt::PlainText);
    EXPECT_EQ(cell.findChild<QLabel*>(QStringLiteral("nameLabel"))->text(), QStringLiteral("Me"));
    EXPECT_EQ(cell.findChild<QLabel*>(QStringLiteral("timeLabel"))->text(),
              QString::fromStdString(m->dateTime()));
    // Later changes show only when the message is set again.
    m->token = 99;
    EXPECT_EQ(cell.findChild<QLabel*>(QStringLiteral("tokenLabel"))->text(),
              QStringLiteral("token: 57"));
    cell.setMessage(m);
    EXPECT_EQ(cell.findChild<QLabel*>(QStringLiteral("tokenLabel"))->text(),
              QStringLiteral("token: 99"));
}

TEST_F(ChatRightCellTest, FontsFollowTheFontSizeSetting) {
    struct Case {
        int s, text, name, time, buttons, tokens;
    };
    // The sizes follow the setting s: text s, name s + 1, time s - 1, buttons and tokens s - 2.
    // For 20 that makes 20, 21, 19, 18 and 18. The second size shows that the cell computes them
    // and doesn't just start with the values for 13.
    for (const Case c : {Case{13, 13, 14, 12, 11, 11}, Case{20, 20, 21, 19, 18, 18}}) {
        ChatRightCell cell(services);
        cell.setFontSize(c.s);
        EXPECT_EQ(pixelSize(*cell.findChild<QLabel*>(QStringLiteral("contentLabel"))), c.text);
        auto* name = cell.findChild<QLabel*>(QStringLiteral("nameLabel"));
        EXPECT_EQ(pixelSize(*name), c.name);
        EXPECT_EQ(name->font().weight(), QFont::Medium);
        EXPECT_EQ(pixelSize(*cell.findChild<QLabel*>(QStringLiteral("timeLabel"))), c.time);
        for (const char* button : {"copyButton", "removeButton"}) {
            EXPECT_EQ(pixelSize(*cell.findChild<QToolButton*>(QString::fromLatin1(button))),
                      c.buttons);
            EXPECT_TRUE(cell.findChild<QToolButton*>(QString::fromLatin1(button))->font().bold());
        }
        EXPECT_EQ(pixelSize(*cell.findChild<QLabel*>(QStringLiteral("tokenLabel"))), c.tokens);
    }
}

TEST_F(ChatRightCellTest, CopyPutsTheTextOnTheClipboardAndShowsACheckmarkForASecond) {
    ChatRightCell cell(services);
    cell.setMessage(message(Chat::Role::user, "copy me, exactly\nwith a second line"));
    auto* copy = cell.findChild<QToolButton*>(QStringLiteral("copyButton"));
    ASSERT_TRUE(copyToClipboard(*copy, QStringLiteral("copy me, exactly\nwith a second line")))
        << "the clipboard holds \"" << qPrintable(QGuiApplication::clipboard()->text()) << '"';
    EXPECT_TRUE(showsSymbol(*copy, "checkmark"));
    // However many clicks copyToClipboard() needed, the hand-moved clock stood still during them.
    // The checkmark must therefore still be there at 0.9 seconds and be gone at 0.9 + 0.1 = 1.0.
    clock.advance(0.9);
    EXPECT_TRUE(showsSymbol(*copy, "checkmark"));
    clock.advance(0.1);
    EXPECT_TRUE(showsSymbol(*copy, "square.filled.on.square"));
}

TEST_F(ChatRightCellTest, DeleteAndImageClicksReachTheOwner) {
    auto photo = image("photo.jpg");
    auto m = message(Chat::Role::user, "with a photo", 3, {photo});
    std::vector<MessagePtr> deleted;
    std::vector<FilePtr> opened;
    {
        ChatRightCell cell(services);
        cell.setMessage(m);
        cell.findChild<QToolButton*>(QStringLiteral("removeButton"))
            ->click();  // no handler: nothing
        cell.setOnDelete([&](const MessagePtr& x) { deleted.push_back(x); });
        cell.setOnSelectItemAction([&](const FilePtr& f) { opened.push_back(f); });
        cell.findChild<QToolButton*>(QStringLiteral("removeButton"))->click();
        cell.findChild<ChatImageView*>()->selectItem(0);
    }
    // One entry, not two: the first click came before a handler was set and must not be kept for
    // later. The comparisons below are of pointers, so the owner has to receive the very objects
    // it handed in, not copies.
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0], m);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], photo);
}

TEST_F(ChatRightCellTest, ScreenshotsInLightAndDark) {
    for (const bool dark : {false, true}) {
        // Made before the cells, so that they are built and drawn under the scheme being tested.
        SchemePalette palette(dark);
        ChatRightCell withImages(services);
        ChatRightCell withFiles(services);
        withImages.setMessage(message(Chat::Role::user,
                                      "Here are two pictures of the garden. Which one has the "
                                      "better light, and why?",
                                      57, {image("photo.jpg"), image("second.png")}));
        withFiles.setMessage(message(Chat::Role::user, "Summarise this paper, please.", 12,
                                     {document("paper.pdf"), document("data.zzqx")}));
        QWidget window;
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&withImages);
        layout->addWidget(&withFiles);
        window.resize(620, 520);
        window.show();
        // The file chips get their pictures from a background queue. Once it is empty, a pass of
        // the event loop lets results already posted reach the cells and be painted before the
        // grab.
        ASSERT_TRUE(waitUntil([&] { return thumbnails.requestQueue().operationCount() == 0; }));
        QCoreApplication::processEvents();
        saveScreenshot(window,
                       dark ? QStringLiteral("user-cell-dark") : QStringLiteral("user-cell-light"));
        // The window is declared after the two cells and so is destroyed before them. Cells left
        // as its children would be deleted by it while they are still objects on this stack.
        layout->removeWidget(&withImages);
        layout->removeWidget(&withFiles);
        withImages.setParent(nullptr);
        withFiles.setParent(nullptr);
    }
}

// ---- assistant cell ---------------------------------------------------------

// A chat engine over a real database file and a loopback AI server, on the
// application's event loop (reply views need it).
class ChatLeftCellTest : public ::testing::Test, public EngineHarness<LoopbackGround<QtScheduler>> {
protected:
    // The file, the secrets and the defaults are put in place before makeModel(), so the model
    // finds them whenever it reads them. The conversation is then given both a tab and a stored
    // record, and the engine goes into the services last, as it exists only once the model does.
    ChatLeftCellTest() {
        bundle.resources["icon-chatgpt.png"] = fileUrlFromPath(temp / "icon.png");
        writeFile(temp / "icon.png", encodedImage({64, 64}, "PNG", QColor(16, 163, 127)));
        writeFile(temp / "paper.pdf", onePagePdf());
        writeFile(temp / "chart.png", encodedImage({400, 300}, "PNG", QColor(90, 90, 220)));
        secrets.setText("AiSource_v2", "openai");
        secrets.setText("OpenAIKey", "sk-test");
        secrets.setText("OpenAIHost", loopback.server.hostAndPort());
        defaults.set(ChatDefaultsKeys::selectedModel(), std::string("gpt-4"));
        // A constructor can't use the ASSERT_ macros, which return from the function, so a failure
        // here is recorded and the setup goes on.
        EXPECT_TRUE(succeeded(store.saveDefaultAssistant()));
        makeModel();
        assistant = ChatAssistant::defaultAssistant(bundle);
        conversation = std::make_shared<ChatConversation>(assistant);
        model->tabs()->addTabItem({.prompt = assistant, .conversation = conversation});
        model->replies()->upsertConversation(conversation);
        services.engine = model->replies().get();
    }
    // The model goes before the members below and before the harness it was built on. Cells are
    // locals of the tests and are gone by now, which matters because services.engine points into
    // the model.
    ~ChatLeftCellTest() override { model.reset(); }

    // The font size is set before the cell gets a message: a height stored with a reply counts
    // only for the size it was measured at, so a later change would start a new measurement.
    std::unique_ptr<ChatLeftCell> makeCell(int fontSize = 13) {
        auto cell = std::make_unique<ChatLeftCell>(services);
        cell->setFontSize(fontSize);
        return cell;
    }

    // Sends a question and returns the reply's placeholder.
    MessagePtr ask(const std::string& question) {
        auto m = message(Chat::Role::user, question);
        // message() filled in "c1", which isn't the conversation this fixture stored.
        m->conversationId = conversation->id;
        // Sending must add the question and the empty reply before it returns, since back() is
        // read with no wait in between. The object returned is the one the engine goes on filling,
        // so tests can watch its content and isLoaded.
        const std::size_t before = conversation->messages.size();
        model->replies()->sendUserMessage(m, conversation);
        EXPECT_EQ(conversation->messages.size(), before + 2) << "question and placeholder";
        return conversation->messages.back();
    }

    // The bodies of pairs of tests, one for each colour scheme; a TEST_F takes no arguments of its
    // own.
    void showInScheme(bool dark);
    void scrollLongReply(bool dark);

    // The long limit is for the web engine's start. Tests that compare heights or pixels wait here
    // first, so that the loading page isn't part of what they measure; one test below leaves the
    // wait out to catch a render that is still waiting.
    [[nodiscard]] bool waitPage(ChatLeftCell& cell) {
        return waitUntil([&] { return cell.markdownView()->pageLoaded(); }, 60000);
    }

    ChatAssistant assistant;
    std::shared_ptr<ChatConversation> conversation;

    // The scheduler, the temporary folder and the notifications come from the harness base class,
    // which is built before these members and destroyed after them. The pool lends cells their web
    // views, so it has to outlive each cell.
    WebViewPool pool{scheduler};
    ThumbnailGenerator thumbnails{scheduler};
    std::unique_ptr<ImageCache> cache = std::make_unique<ImageCache>(temp / "cache");
    ImageLoader images{*cache, [](const std::string&, auto done) { done(std::nullopt); },
                       scheduler};
    // Here the cells run on the real scheduler, unlike the user cell's fixture, so timed changes
    // take real seconds. The engine is missing from this list because the constructor fills it in.
    MessageCellServices services{.scheduler = scheduler,
                                 .files = {&thumbnails, &notifications},
                                 .images = &images,
                                 .webViews = &pool,
                                 .bundle = &bundle};
};

// The blank line at the end makes each piece a Markdown paragraph of its own, whether the pieces
// are streamed one by one or joined by longReplyText().
std::string longReplyPiece(int i) {
    return "Paragraph " + std::to_string(i) +
           " of the reply, long enough to wrap across the width of the row at least once.\n\n";
}

// The first `count` paragraphs in one text.
std::string longReplyText(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += longReplyPiece(i);
    return text;
}

TEST_F(ChatLeftCellTest, AStreamedReplyGrowsTheBoxFromTheSpinner) {
    std::vector<std::string> pieces;
    for (int i = 0; i < 6; ++i) pieces.push_back(longReplyPiece(i));
    loopback.server.route("POST", chatPath, Reply::events(replyEvents(pieces)));
    auto cell = makeCell();
    ShownRow row(*cell);
    ASSERT_TRUE(waitPage(*cell));
    std::vector<double> heights;
    // Connected before the message is set, so the first report is caught as well.
    QObject::connect(cell.get(), &ChatLeftCell::heightChanged,
                     [&](double h) { heights.push_back(h); });

    MessagePtr reply = ask("Tell me something long");
    cell->setMessage(reply);
    cell->setPrompt(assistant);
    // The placeholder: spinner, no Markdown, an invisible footer counting 0.
    EXPECT_TRUE(
        cell->findChild<SystemContentView*>(QStringLiteral("indicatorBoxView"))->isVisible());
    EXPECT_FALSE(
        cell->findChild<SystemContentView*>(QStringLiteral("markdownBoxView"))->isVisible());
    EXPECT_TRUE(
        cell->findChild<ZelActivityIndicatorView*>(QStringLiteral("indicator"))->isAnimating());
    auto* footer = cell->findChild<QWidget*>(QStringLiteral("footerStackView"));
    // The footer is faded and not hidden, and an opacity effect doesn't touch the layout: it keeps
    // its place, so the row doesn't jump when the reply is done. The cast relies on the footer's
    // effect being an opacity effect.
    EXPECT_DOUBLE_EQ(static_cast<QGraphicsOpacityEffect*>(footer->graphicsEffect())->opacity(),
                     0.01);
    EXPECT_EQ(cell->findChild<QLabel*>(QStringLiteral("characterLabel"))->text(),
              QStringLiteral("Character: 0"));
    EXPECT_FALSE(cell->measuredHeight().has_value());

    // The spinner draws in its own colour on the box's.
    QImage spinner;
    QCoreApplication::processEvents();
    saveScreenshot(*cell->findChild<SystemContentView*>(QStringLiteral("indicatorBoxView")),
                   QStringLiteral("reply-spinner"), &spinner);
    int drawn = 0;
    const QColor ink = NamedColors::grayBrown().color();
    for (int y = 0; y < spinner.height(); ++y)
        for (int x = 0; x < spinner.width(); ++x) {
            const QColor c = spinner.pixelColor(x, y);
            // The whole condition counts as 0 or 1 for each pixel. An ink channel of 100 accepts
            // 71 to 129, which leaves room for smoothed edges.
            drawn += std::abs(c.red() - ink.red()) < 30 && std::abs(c.green() - ink.green()) < 30 &&
                     std::abs(c.blue() - ink.blue()) < 30;
        }
    EXPECT_GT(drawn, 10) << "no spinner drawn";

    // Both are needed: a height can already be there for the part of the text that has arrived,
    // while isLoaded marks the end of the stream.
    ASSERT_TRUE(waitUntil([&] { return reply->isLoaded && cell->measuredHeight().has_value(); }));
    EXPECT_TRUE(
        cell->findChild<SystemContentView*>(QStringLiteral("markdownBoxView"))->isVisible());
    EXPECT_FALSE(
        cell->findChild<SystemContentView*>(QStringLiteral("indicatorBoxView"))->isVisible());
    EXPECT_DOUBLE_EQ(static_cast<QGraphicsOpacityEffect*>(footer->graphicsEffect())->opacity(),
                     1.0);
    ASSERT_FALSE(heights.empty());
    for (double h : heights) EXPECT_GE(h, ChatLeftCell::markdownMinH);
    EXPECT_GT(heights.back(), 150) << "six wrapped paragraphs";
    // The message keeps the exact height and the box takes it rounded up, so that no part of a
    // pixel row is cut off. A page of 187.25 pixels is stored as 187.25 and shown in a box of 188.
    EXPECT_DOUBLE_EQ(reply->markdownH, heights.back());
    EXPECT_DOUBLE_EQ(cell->markdownHeight(), std::ceil(heights.back()));
    EXPECT_EQ(cell->findChild<QLabel*>(QStringLiteral("tokenLabel"))->text(),
              QStringLiteral("Token: %1").arg(reply->token));
    EXPECT_EQ(cell->findChild<QLabel*>(QStringLiteral("nameLabel"))->text(),
              QStringLiteral("Assistant"));
    // QString::size() counts UTF-16 units, not bytes. For this plain English text the two are
    // equal.
    EXPECT_EQ(cell->findChild<QLabel*>(QStringLiteral("characterLabel"))->text(),
              QStringLiteral("Character: %1").arg(QString::fromStdString(reply->content).size()));
}

TEST_F(ChatLeftCellTest, AReplyCutShortByAnErrorSaysSoUnderItsTextInItsCell) {
    // The server sends half a reply and dies.
    Reply broken = Reply::events({chunkEvent("Half of an answer")});
    // With this set the connection closes after the one piece, without the usual end of a stream.
    // The engine has to notice that, keep the text it has and set endedByError.
    broken.closeAfterPieces = true;
    loopback.server.route("POST", chatPath, broken);
    auto cell = makeCell();
    ShownRow row(*cell);
    // On the base colour, as in the list's viewport: labels there take the
    // Text colour unless told otherwise.
    row.window.setBackgroundRole(QPalette::Base);
    ASSERT_TRUE(waitPage(*cell));
    auto* mark = cell->findChild<QLabel*>(QStringLiteral("endedByErrorLabel"));
    ASSERT_NE(mark, nullptr);
    std::vector<double> heights;
    QObject::connect(cell.get(), &ChatLeftCell::heightChanged,
                     [&](double h) { heights.push_back(h); });

    MessagePtr reply = ask("Tell me");
    cell->setMessage(reply);
    cell->setPrompt(assistant);
    EXPECT_FALSE(mark->isVisible()) << "a reply under way is not marked";
    ASSERT_TRUE(waitUntil([&] { return reply->endedByError; }));
    // Waited for separately, as the cell may show the change a moment after the message has it.
    ASSERT_TRUE(waitUntil([&] { return mark->isVisible(); }));
    EXPECT_EQ(reply->content, "Half of an answer");
    EXPECT_EQ(mark->text(), QStringLiteral("This reply was cut short by an error."));
    // Under the reply's text, inside the cell, and the row told to grow.
    auto* box = cell->findChild<SystemContentView*>(QStringLiteral("markdownBoxView"));
    // Both rectangles are brought into the cell's coordinates, since the label and the box may
    // have different parents.
    const QRect markInCell(mark->mapTo(cell.get(), QPoint(0, 0)), mark->size());
    const QRect boxInCell(box->mapTo(cell.get(), QPoint(0, 0)), box->size());
    // QRect::bottom() is the last row inside the rectangle: a box at 10 with a height of 50 ends
    // at 59, and a mark right below it starts at 60. The check therefore lets the two share one
    // row at most.
    EXPECT_GE(markInCell.top(), boxInCell.bottom());
    EXPECT_TRUE(cell->rect().contains(markInCell)) << "the mark is drawn in the cell";
    EXPECT_FALSE(heights.empty());
    // Drawn in the error colour.
    QImage shot;
    QCoreApplication::processEvents();
    saveScreenshot(*cell, QStringLiteral("reply-ended-by-error"), &shot);
    const QColor red = NamedColors::red().color();
    int inked = 0;
    for (int y = markInCell.top(); y <= markInCell.bottom(); ++y)
        for (int x = markInCell.left(); x <= markInCell.right(); ++x) {
            // The grab can have more pixels than the widget has units. With a cell 560 wide and a
            // grab of 1120, x = 30 reads column 30 * 1120 / 560 = 60; multiplying first keeps the
            // whole-number division exact.
            const QColor c = shot.pixelColor(x * shot.width() / cell->width(),
                                             y * shot.height() / cell->height());
            inked += std::abs(c.red() - red.red()) < 40 && std::abs(c.green() - red.green()) < 40 &&
                     std::abs(c.blue() - red.blue()) < 40;
        }
    EXPECT_GT(inked, 10) << "no mark drawn";

    // Read back after a restart, and in a recycled cell: the mark follows
    // each reply's own state.
    struct Case {
        const char* name;
        bool endedByError;
        std::string text;
        bool marked;
    };
    // The mark needs both the error and some text. The complete reply follows a marked one in the
    // same cell, so it also checks that the mark is taken away again.
    const std::vector<Case> cases = {
        {"stored cut short", true, "Half", true},
        {"stored complete", false, "Whole", false},
        {"cut short before any text", true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stored = message(Chat::Role::assistant, c.text, 1);
        stored->isLoaded = true;
        stored->endedByError = c.endedByError;
        cell->prepareForReuse();
        cell->setMessage(stored);
        EXPECT_EQ(mark->isVisibleTo(cell.get()), c.marked);
    }
}

TEST_F(ChatLeftCellTest, AMeasuredReplyShowsItsStoredHeightAtOnce) {
    auto cell = makeCell();
    ShownRow row(*cell);
    ASSERT_TRUE(waitPage(*cell));
    // The reply box laid out at its width first, by a reply before (a
    // recycled cell, as the list has them): a page widened later measures
    // itself again, and that new height is used, as it should be.
    auto before = message(Chat::Role::assistant, "An answer shown before.", 4);
    before->isLoaded = true;
    cell->setMessage(before);
    ASSERT_TRUE(waitUntil([&] { return cell->measuredHeight().has_value(); }));
    auto* page = asWebView(cell->markdownView())->webview()->page();
    ASSERT_TRUE(waitUntil([&] {
        return runPageScript(*page, QStringLiteral("window.innerWidth")).toInt() ==
               cell->markdownView()->width();
    }));
    cell->prepareForReuse();
    auto reply = message(Chat::Role::assistant, "A short answer.", 4);
    reply->isLoaded = true;
    // Much more than one line of text needs, so a new measurement put in its place would show in
    // the checks below.
    reply->markdownH = 300;
    int reported = 0;
    // Connected after the earlier reply was measured, so that its report isn't counted. A height
    // taken from the message must not be announced as a change.
    QObject::connect(cell.get(), &ChatLeftCell::heightChanged, [&](double) { ++reported; });
    cell->setMessage(reply);
    EXPECT_DOUBLE_EQ(cell->markdownHeight(), 300);
    EXPECT_EQ(cell->measuredHeight(), 300.0);
    // Rendered, and the new measurement is not used.
    runPageScript(*page, QStringLiteral("1"));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(cell->markdownHeight(), 300);
    EXPECT_DOUBLE_EQ(reply->markdownH, 300);
    EXPECT_EQ(reported, 0);
}

TEST_F(ChatLeftCellTest, AFontChangeMeasuresAgainAndSavesTheReply) {
    loopback.server.route("POST", chatPath, Reply::events(replyEvents({"Hello ", "there."})));
    // No cell exists yet, so the reply finishes without being measured by one.
    MessagePtr reply = ask("Hi");
    ASSERT_TRUE(waitUntil([&] { return reply->isLoaded; }));
    // Stored as measured at 13 with a height that is not its height at 20.
    reply->markdownH = 300;
    model->replies()->saveMessage(reply);

    auto cell = makeCell(20);
    ShownRow row(*cell);
    std::vector<double> heights;
    QObject::connect(cell.get(), &ChatLeftCell::heightChanged,
                     [&](double h) { heights.push_back(h); });
    cell->setMessage(reply);
    // The stored 300 belongs to another font size, so the cell starts from the smallest height and
    // waits for its page.
    EXPECT_DOUBLE_EQ(cell->markdownHeight(), ChatLeftCell::markdownMinH);
    ASSERT_TRUE(waitUntil([&] { return !heights.empty() && reply->fontSize == 20; }, 60000));
    EXPECT_LT(reply->markdownH, 300);
    EXPECT_EQ(cell->measuredHeight(), reply->markdownH);
    // Read from the database and not from the message, whose fields change first; the row may be
    // written a little later, hence the wait. The values come in the order of the SELECT: fontSize
    // as a whole number, then markdownH as a double. std::get throws if a column holds another
    // type.
    const auto stored = [&] {
        return db->dbWriter().read([&](Connection& c) {
            auto statement = c.prepare("SELECT fontSize, markdownH FROM chatMessage WHERE id = ?");
            statement.bind(1, reply->id);
            return fetchRows(statement);
        });
    };
    ASSERT_TRUE(waitUntil([&] {
        const auto rows = stored();
        return rows.size() == 1 && std::get<std::int64_t>(rows[0].values().at(0)) == 20;
    }));
    EXPECT_DOUBLE_EQ(std::get<double>(stored()[0].values().at(1)), reply->markdownH);
}

TEST_F(ChatLeftCellTest, ARecycledCellFollowsOnlyItsNewReply) {
    // A long stream: A goes on changing after the cell has let go of it.
    std::vector<std::string> pieces;
    for (int i = 0; i < 400; ++i) pieces.push_back("word" + std::to_string(i) + " ");
    loopback.server.route("POST", chatPath, Reply::events(replyEvents(pieces)));
    auto cell = makeCell();
    ShownRow row(*cell);
    ASSERT_TRUE(waitPage(*cell));
    MessagePtr a = ask("Question A");
    cell->setMessage(a);
    // This height is of the words that have come so far. With 400 pieces the stream is meant to be
    // still running when the cell is taken from A.
    ASSERT_TRUE(waitUntil([&] { return cell->measuredHeight().has_value(); }));
    EXPECT_GT(a->markdownH, 0);

    auto b = message(Chat::Role::assistant, "Reply B, already finished.", 5);
    b->isLoaded = true;
    cell->prepareForReuse();
    EXPECT_EQ(a->markdownH, 0) << "a height written while A streamed is not A's height";
    cell->setMessage(b);
    ASSERT_TRUE(waitUntil([&] { return cell->measuredHeight().has_value(); }));

    // Waiting for A's last piece gives all of its changes the chance to reach the cell wrongly.
    // Only after that do the checks for B's text, character count and tokens mean something.
    ASSERT_TRUE(waitUntil([&] { return a->isLoaded; }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(cell->markdownView()->currentContent(), b->content);
    EXPECT_EQ(cell->findChild<QLabel*>(QStringLiteral("characterLabel"))->text(),
              QStringLiteral("Character: %1").arg(QString::fromStdString(b->content).size()));
    EXPECT_EQ(cell->findChild<QLabel*>(QStringLiteral("tokenLabel"))->text(),
              QStringLiteral("Token: 5"));
}

TEST_F(ChatLeftCellTest, ACellRecycledBeforeItsReplyRenderedStoresNoHeightForIt) {
    // A reply never measured at this size (a new font size, a conversation
    // from another device), whose cell goes back to the free list before its
    // page has rendered: a fast scroll past it. The next render of that page
    // is of another text, and its height is not the reply's.
    auto reply = message(Chat::Role::assistant, longReplyText(6), 60);
    reply->isLoaded = true;
    auto cell = makeCell();
    ShownRow row(*cell);
    cell->setMessage(reply);
    // There is no waitPage() before this on purpose. Had the page been ready, the render could
    // have finished before the cell was recycled, and the case under test would not arise.
    ASSERT_FALSE(cell->markdownView()->pageLoaded()) << "the render must still be waiting";
    cell->prepareForReuse();
    cell->hide();

    // Completions run in the order they were handed over: once this one
    // has, the one the reply's render left behind has too.
    ASSERT_TRUE(waitPage(*cell));
    bool probed = false;
    // Given to the view directly, past the cell, so this text has no message that could store its
    // height. If the reply has one afterwards, it came from the completion its own render left
    // behind.
    cell->markdownView()->setContent("Probe.", [&](double) { probed = true; });
    ASSERT_TRUE(waitUntil([&] { return probed; }, 60000));
    EXPECT_EQ(reply->markdownH, 0) << "stored a height measured for another text";

    // Scrolled back, the reply shows at its own height.
    cell->show();
    cell->setMessage(reply);
    ASSERT_TRUE(waitUntil([&] { return cell->measuredHeight().has_value(); }, 60000));
    EXPECT_GT(*cell->measuredHeight(), 150) << "six wrapped paragraphs";
    EXPECT_DOUBLE_EQ(cell->markdownHeight(), std::ceil(*cell->measuredHeight()));
    EXPECT_DOUBLE_EQ(reply->markdownH, *cell->measuredHeight());
}

TEST_F(ChatLeftCellTest, ARowMadeNarrowerOrWiderMeasuresItsReplyAgain) {
    auto reply = message(Chat::Role::assistant, longReplyText(6), 60);
    reply->isLoaded = true;
    auto cell = makeCell();
    ShownRow row(*cell, 700);
    ASSERT_TRUE(waitPage(*cell));
    cell->setMessage(reply);
    ASSERT_TRUE(waitUntil([&] { return cell->measuredHeight().has_value(); }, 60000));
    MarkdownWebView* view = asWebView(cell->markdownView());
    ASSERT_NE(view, nullptr);
    auto* web = view->webview();
    auto* page = web->page();
    // Asks the page itself, so that the box and the stored height are compared with something the
    // cell doesn't compute.
    const auto pageHeight = [&] {
        return runPageScript(*page, QString::fromUtf16(kContentHeightScript)).toDouble();
    };
    // The page lays its text out at the view's new width a moment after the
    // view has it; heights measured before that are of the old width.
    const auto laidOutAtViewWidth = [&] {
        return runPageScript(*page, QStringLiteral("document.documentElement.clientWidth"))
                   .toInt() == web->width();
    };
    // From 700 the row first gets narrower, which wraps the text into more lines, then much wider,
    // which leaves fewer. The box must be able to shrink as well as grow.
    for (int width : {380, 900}) {
        SCOPED_TRACE(width);
        const double before = cell->markdownHeight();
        row.window.resize(width, 420);
        // The page wraps the text anew; the box follows it.
        ASSERT_TRUE(waitUntil([&] { return cell->markdownHeight() != before; }, 30000));
        // The text may be measured more than once while it wraps anew: the
        // box ends at the page's height at the new width.
        const bool followed = waitUntil(
            [&] {
                if (!laidOutAtViewWidth()) return false;
                // The width is checked before the height is read, and the box and the stored value
                // are compared with that one reading. Inside this lambda the name means the
                // height; pageHeight() still uses the page pointer captured outside.
                const double page = pageHeight();
                return cell->markdownHeight() == std::ceil(page) && reply->markdownH == page;
            },
            30000);
        EXPECT_TRUE(followed) << "box " << cell->markdownHeight() << ", stored " << reply->markdownH
                              << ", page " << pageHeight() << ", view " << web->width()
                              << " px wide";
    }
}

TEST_F(ChatLeftCellTest, FilesCopyAndDelete) {
    auto cell = makeCell();
    ShownRow row(*cell);
    auto reply =
        message(Chat::Role::assistant, "Here is your report.", 1234,
                {attachment("r", temp / "paper.pdf", ChatFileType::file, ChatFileMode::download),
                 attachment("c", temp / "chart.png", ChatFileType::image)});
    reply->isLoaded = true;
    std::vector<FilePtr> downloads;
    cell->setOnDownloadItem([&](const FilePtr& f) { downloads.push_back(f); });
    cell->setMessage(reply);
    EXPECT_EQ(cell->findChild<QLabel*>(QStringLiteral("tokenLabel"))->text(),
              QStringLiteral("Token: 1234"));
    auto* bar = cell->findChild<ChatFileBar*>();
    ASSERT_TRUE(bar->isVisibleTo(cell.get()));
    // In a reply the picture gets a chip next to the PDF. The chips follow the order of the
    // message's files, so the first is "r", the one in download mode.
    ASSERT_EQ(bar->visibleCells().size(), 2u);
    bar->visibleCells()[0]->actionButton()->click();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0]->id, "r");

    // Without files the bar goes.
    cell->setMessage(message(Chat::Role::assistant, "No files.", 2));
    EXPECT_FALSE(bar->isVisibleTo(cell.get()));

    auto* copy = cell->findChild<QToolButton*>(QStringLiteral("copyButton"));
    QElapsedTimer clock;
    // Started before the first click, so the time measured is never shorter than the checkmark's
    // own. It can be longer, if the copy took several clicks; that is why the check is for a least
    // time of 900 ms, a little under the second the mark lasts.
    clock.start();
    ASSERT_TRUE(copyToClipboard(*copy, QStringLiteral("No files.")))
        << "the clipboard holds \"" << qPrintable(QGuiApplication::clipboard()->text()) << '"';
    EXPECT_TRUE(showsSymbol(*copy, "checkmark"));
    ASSERT_TRUE(waitUntil([&] { return showsSymbol(*copy, "square.filled.on.square"); }, 5000));
    EXPECT_GE(clock.elapsed(), 900);

    cell->findChild<QToolButton*>(QStringLiteral("removeButton"))->click();  // no handler: nothing
    MessagePtr removed;
    cell->setOnDelete([&](const MessagePtr& m) { removed = m; });
    cell->findChild<QToolButton*>(QStringLiteral("removeButton"))->click();
    // The cell hands over the message it shows now, "No files.", and not the report it showed
    // before.
    EXPECT_EQ(removed, cell->message());
}

// A cell in a scrolled area far shorter than its reply, inside a row that
// the scrolling moves, as the message list places its rows.
struct ScrolledRow {
    // The cell sits in a row, the row in the content, and the content in the area, which owns it
    // all. With a resizable widget the content takes the viewport's width and grows as high as the
    // cell asks, which gives the area something to scroll.
    explicit ScrolledRow(QWidget& cell, int width = 560, int height = 420) {
        auto* row = new QWidget;
        auto* layout = new QVBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&cell);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(row);
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(width, height);
        area.show();
    }
    // Finds the cell by its type, so only a ChatLeftCell is handed back to its test; other widgets
    // in the area are deleted with it.
    ~ScrolledRow() {
        if (auto* cell = area.findChild<ChatLeftCell*>()) cell->setParent(nullptr);
    }
    QScrollArea area;
};

// The share of the rows both grabs show, `shift` pixels apart, whose pixels
// differ.
double overlapMismatch(const QImage& before, const QImage& after, int shift) {
    const QImage a = before.convertToFormat(QImage::Format_RGB32);
    const QImage b = after.convertToFormat(QImage::Format_RGB32);
    // For two grabs 420 high and a shift of 250, 170 rows are in both. With none in common the
    // result is 1, a complete mismatch, and not a division by zero.
    const int rows = std::min(a.height(), b.height()) - std::abs(shift);
    if (rows <= 0) return 1;
    std::int64_t differing = 0;
    for (int y = 0; y < rows; ++y) {
        // A positive shift means the list moved down between the grabs: with 250, row 250 of the
        // first picture is row 0 of the second. With -250 the roles change, and row 0 of the first
        // is row 250 of the second.
        const int ya = shift >= 0 ? y + shift : y;
        const int yb = shift >= 0 ? y : y - shift;
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QColor p = a.pixelColor(x, ya), q = b.pixelColor(x, yb);
            // The comparison is made before the addition, so a pixel counts once, and only when
            // its three channels differ by more than 60 together. Slight differences in smoothing
            // are let through.
            differing += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                             std::abs(p.blue() - q.blue()) >
                         60;
        }
    }
    return static_cast<double>(differing) / (static_cast<double>(rows) * a.width());
}

// Whether text shows all the way down `part` of the image, as it does in
// every part of a reply of close paragraphs once drawn: the engine draws a
// page in pieces (and lays it out anew at a new width), and on a busy
// machine a grab can come between two of them even after the picture has
// held still for a while.
bool textThroughout(const QImage& image, const QRect& part) {
    constexpr int band = 48;  // more than a paragraph's gap and its line's leading
    // Leaves out 8 rows at the top and 24 at the bottom, where a band could have no text. A part
    // of 400 rows starting at 0 keeps rows 8 to 375, which gives seven whole bands, down to row
    // 343; the rest isn't looked at. A part too short for one band counts as drawn.
    const QRect inside = part.adjusted(0, 8, 0, -24).intersected(image.rect());
    for (int top = inside.top(); top + band <= inside.bottom(); top += band) {
        std::map<QRgb, int> colours;
        for (int y = top; y < top + band; ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) ++colours[image.pixel(x, y)];
        // The most frequent colour in the band is taken as the background, so the same test works
        // for dark text on light and light text on dark.
        const QRgb paper =
            std::ranges::max_element(colours, {}, [](const auto& c) { return c.second; })->first;
        int ink = 0;
        for (const auto& [colour, count] : colours)
            if (std::abs(QColor(colour).lightness() - QColor(paper).lightness()) > 60) ink += count;
        // Under 20 pixels that stand out, the band is blank or not yet drawn, and one such band
        // fails the whole part.
        if (ink < 20) return false;
    }
    return true;
}

std::string longReplyWithALink(int paragraphs, int linkAt) {
    std::string text;
    for (int i = 0; i < paragraphs; ++i) {
        text += longReplyPiece(i);
        // The number goes into both the link's words and its address: with linkAt 90 the address
        // ends in p90, which the click at the end of scrollLongReply() expects. A linkAt outside
        // the range gives a text with no link.
        if (i == linkAt)
            text += "See [link " + std::to_string(i) + "](https://example.com/p" +
                    std::to_string(i) + ") here.\n\n";
    }
    return text;
}

// A reply much taller than the list: its web view covers only the part in
// view (and a margin), its page scrolled to match, while the list scrolls
// it by a few hundred pixels at a time. What shows must be what a view of
// the whole reply would show: the rows two positions have in common are
// drawn alike. A link deep in the reply opens when clicked.
void ChatLeftCellTest::scrollLongReply(bool dark) {
    SchemePalette palette(dark);
    auto cell = makeCell();
    ScrolledRow row(*cell);
    ASSERT_TRUE(waitPage(*cell));
    auto reply = message(Chat::Role::assistant, longReplyWithALink(120, 90), 100);
    reply->isLoaded = true;
    cell->setMessage(reply);
    cell->setPrompt(assistant);
    ASSERT_TRUE(waitUntil([&] { return cell->measuredHeight().has_value(); }, 60000));
    QCoreApplication::processEvents();
    auto* box = cell->findChild<SystemContentView*>(QStringLiteral("markdownBoxView"));
    MarkdownWebView* view = asWebView(cell->markdownView());
    ASSERT_NE(view, nullptr);
    QWidget* viewport = row.area.viewport();
    // The reply must be far taller than the list, or a view covering all of it could pass the
    // checks on the moving window.
    ASSERT_GT(box->height(), 6 * viewport->height());
    QWebEnginePage& page = *view->webview()->page();
    // How far the page is scrolled inside its view. It has to equal the view's y in the box: a
    // view moved to 1000 must show the page from 1000 on, or the text would seem to jump.
    const auto pageTop = [&] {
        return runPageScript(page, QStringLiteral("window.scrollY")).toInt();
    };

    auto* bar = row.area.verticalScrollBar();
    // Measured in the scrolled content, so it stays the same wherever the list stands.
    const int boxTop = box->mapTo(row.area.widget(), QPoint(0, 0)).y();
    std::vector<int> offsets;
    for (int at = 0; at <= 1500; at += 250) offsets.push_back(at);
    // Counted from the end: the area's range is known once it has laid out.
    constexpr int fromEnd = 1 << 20;
    // The jump to the middle is longer than the viewport and has nothing in common with the
    // position before. The next one, 300 further on, can be compared with it.
    offsets.push_back(boxTop + box->height() / 2);
    offsets.push_back(boxTop + box->height() / 2 + 300);
    offsets.push_back(fromEnd + 250);
    offsets.push_back(fromEnd);
    QImage previous;
    int previousOffset = 0;
    std::set<int> windowTops;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        QCoreApplication::processEvents();
        // Values from 2^20 up are distances from the end. With a maximum of 9000, fromEnd + 250
        // becomes 8750 and fromEnd itself 9000. The maximum is read after the events have run, as
        // it follows the layout.
        const int offset =
            offsets[i] >= fromEnd ? bar->maximum() - (offsets[i] - fromEnd) : offsets[i];
        SCOPED_TRACE("scrolled to " + std::to_string(offset));
        bar->setValue(offset);
        // A scroll bar quietly limits a value to its range, and the shift worked out below would
        // then be wrong.
        ASSERT_EQ(bar->value(), offset);
        QCoreApplication::processEvents();
        const QRect shown =
            QRect(box->mapTo(viewport, QPoint(0, 0)), box->size()).intersected(viewport->rect());
        ASSERT_FALSE(shown.isEmpty());
        // The first visible row, counted from the top of the box: with the box at -500 in the
        // viewport the visible part starts at 0, which is row 500. The view must begin at or above
        // that row and reach at least to the last visible one.
        const int shownTop = shown.top() - box->mapTo(viewport, QPoint(0, 0)).y();
        EXPECT_LE(view->y(), shownTop);
        EXPECT_GE(view->y() + view->height(), shownTop + shown.height());
        EXPECT_LT(view->height(), box->height() / 2) << "the view is not the whole reply";
        // The view moves at once, but the page scrolls in its own process and follows a moment
        // later.
        ASSERT_TRUE(waitUntil([&] { return pageTop() == view->y(); }, 5000))
            << "page at " << pageTop() << ", view at " << view->y();
        windowTops.insert(view->y());
        QImage image;
        // Grabs again until the text reaches all the way down. The last grab is kept in `image`,
        // the one saved and compared with the position before.
        EXPECT_TRUE(waitUntil(
            [&] {
                image = settledGrab(*viewport);
                return textThroughout(image, shown);
            },
            10000))
            << "the reply's text is not drawn all the way down its part in view";
        saveScreenshot(image, QStringLiteral("long-reply-%1-%2")
                                  .arg(i)
                                  .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        const int shift = offset - previousOffset;
        // Skipped for the first position, which has nothing before it, and for jumps of a viewport
        // or more, where the pictures share no rows.
        if (!previous.isNull() && std::abs(shift) < viewport->height()) {
            EXPECT_LT(overlapMismatch(previous, image, shift), 0.01)
                << "from " << previousOffset << " to " << offset;
        }
        previous = image;
        previousOffset = offset;
    }
    EXPECT_GE(windowTops.size(), 4u) << "the list scrolled the page's window along";

    // The link, brought to the middle of the list and clicked where it shows.
    std::vector<QUrl> opened;
    view->setOpenURL([&](const QUrl& url) { opened.push_back(url); });
    // The rectangle is relative to what the page shows now; adding scrollY gives the place in the
    // whole reply, which is also the place in the box.
    const QVariantList link = runPageScript(page, QStringLiteral(R"((() => {
  const r = document.querySelector('#content a').getBoundingClientRect();
  return [r.left + r.width / 2, r.top + window.scrollY + r.height / 2];
})())"))
                                  .toList();
    ASSERT_EQ(link.size(), 2);
    const QPoint inPage(link[0].toInt(), link[1].toInt());
    // With the box at 60, the link at 9000 and a viewport 420 high, the list goes to 60 + 9000 -
    // 210 = 8850, which puts the link in the middle.
    bar->setValue(boxTop + inPage.y() - viewport->height() / 2);
    QCoreApplication::processEvents();
    ASSERT_GT(view->y(), 0) << "the link lies below the view's first window";
    ASSERT_TRUE(waitUntil([&] { return pageTop() == view->y(); }, 5000));
    // The picture isn't used, the wait is: the engine finds the target of a click by its last
    // drawn frame, which must already show the link here.
    settledGrab(*viewport);
    // Turned from a place in the reply into one in the view: with the view at 8600, a link at 9000
    // is clicked at 400.
    QTest::mouseClick(view->webview()->focusProxy(), Qt::LeftButton, {},
                      inPage - QPoint(0, view->y()));
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }, 5000));
    EXPECT_EQ(opened.front(), QUrl(QStringLiteral("https://example.com/p90")));
}

TEST_F(ChatLeftCellTest, ALongReplyShowsThroughAWindowThatScrollsWithTheListInLight) {
    scrollLongReply(false);
}

TEST_F(ChatLeftCellTest, ALongReplyShowsThroughAWindowThatScrollsWithTheListInDark) {
    scrollLongReply(true);
}

// One scheme per test: each runs in a process of its own, whose first reply
// view is the one the window grab shows reliably.
void ChatLeftCellTest::showInScheme(bool dark) {
    SchemePalette palette(dark);
    auto cell = makeCell();
    ShownRow row(*cell, 620);
    ASSERT_TRUE(waitPage(*cell));
    auto reply = message(
        Chat::Role::assistant,
        "Here is a **short** reply with a list:\n\n- one\n- two\n\n"
        "```cpp\nint main() { return 0; }\n```\n",
        42, {attachment("r", temp / "paper.pdf", ChatFileType::file, ChatFileMode::download)});
    cell->setMessage(reply);
    cell->setPrompt(assistant);
    ASSERT_TRUE(waitUntil([&] { return cell->measuredHeight().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return thumbnails.requestQueue().operationCount() == 0; }));
    // Waits for the page's drawing to hold still, so that the screenshot below isn't taken between
    // two frames.
    settledGrab(row.window);
    QImage shot;
    saveScreenshot(
        row.window,
        dark ? QStringLiteral("assistant-cell-dark") : QStringLiteral("assistant-cell-light"),
        &shot);
    auto* box = cell->findChild<SystemContentView*>(QStringLiteral("markdownBoxView"));
    // Six pixels in from the lower right corner, where the short reply leaves the box's background
    // bare.
    const QPoint corner = box->mapTo(&row.window, QPoint(box->width() - 6, box->height() - 6));
    const QColor expected =
        NamedColors::whiteGray500().color(dark ? ColorScheme::dark : ColorScheme::light);
    // Widget positions are scaled to the grab's own pixels, which are more on a dense display.
    const QColor seen = shot.pixelColor(corner * shot.devicePixelRatio());
    EXPECT_NEAR(seen.red(), expected.red(), 6);
    EXPECT_NEAR(seen.green(), expected.green(), 6);
    EXPECT_NEAR(seen.blue(), expected.blue(), 6);
    // The box stands out from the row around it.
    const QColor around = shot.pixelColor(QPoint(4, corner.y()) * shot.devicePixelRatio());
    // Taken at the same height but 4 pixels from the window's left edge, outside the box. A small
    // difference in lightness is enough, as the box colour is close to the row's.
    EXPECT_GT(std::abs(around.lightness() - seen.lightness()), 3);
}

TEST_F(ChatLeftCellTest, ScreenshotAndTheBoxColourInLight) {
    showInScheme(false);
}

TEST_F(ChatLeftCellTest, ScreenshotAndTheBoxColourInDark) {
    showInScheme(true);
}

}  // namespace
}  // namespace morlane::test
