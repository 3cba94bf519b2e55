/*
 * Drives the chat panel's content through its own widgets and checks what the user sees, what the
 * engine holds and what the database keeps. A question typed into the input bar goes to a loopback
 * AI server, whose handler picks the kind of answer from the question's first word; the reply
 * streams back into the conversation, its row and its web view, and then into the database. All of
 * this advances while the event loop runs, so the tests wait for a condition before they check
 * what follows from it. The rounds of a looped test share one server, toast, view pool and
 * database, so a round opens a new tab or rebuilds the engine, and puts back any route or text it
 * changed. A page exists only after open(), and a reference to it must not be used once its tab or
 * the window is gone.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "conversation/ChatFileBar.h"
#include "conversation/ChatFileBarCell.h"
#include "conversation/ChatInputBar.h"
#include "conversation/ChatLeftCell.h"
#include "conversation/ChatListView.h"
#include "conversation/ChatStopView.h"
#include "conversation/MessageListView.h"
#include "conversation/MessageRowCell.h"
#include "conversation/PlaceholderTextView.h"
#include "conversation/ThumbnailGenerator.h"
#include "conversation/core/DownloadingFileStop.h"
#include "conversation/markdown/ContentWebView.h"
#include "conversation/markdown/WebViewPool.h"
#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatReplies.h"
#include "engine/ChatTabs.h"
#include "engine/Notifications.h"
#include "foundation/LocalizedText.h"
#include "platform/FileUrl.h"
#include "platform/qt/QtScheduler.h"
#include "shell/ChatPageViewController.h"
#include "shell/PageBarCell.h"
#include "shell/core/AppStore.h"
#include "store/ImageCache.h"
#include "store/ImageLoader.h"
#include "tests/conversation/CellTestSupport.h"
#include "tests/conversation/ReplyViewHarness.h"
#include "tests/conversation/ThumbnailFixtures.h"
#include "tests/engine/ConversationDriver.h"
#include "tests/shell/ConversationDesk.h"
#include "tests/support/qt/Screenshots.h"
#include "ui-kit/indicator/ZelActivityIndicatorView.h"
#include "ui-kit/toast/Toast.h"

namespace morlane::test {
namespace {

using MessagePtr = std::shared_ptr<ChatMessage>;
using Reply = LoopbackServer::Reply;

// What the tests give the desk: a folder, a loopback AI server and a token
// counter that counts words.
struct PageTestServer {
    // These three sit in a base class listed before the desk, so they are built before it and
    // destroyed after it. The desk's constructor already takes the folder's path, the server's
    // address and the counter, and it keeps the counter by reference; as plain members of the
    // fixture they would not exist yet at that point.
    TempDir folder;
    SecureLoopback loopback;
    WordTokenCounter tokens;
};

// The panel's content over a loopback AI server (see ConversationDesk).
class ConversationPageTest : public ::testing::Test,
                             protected PageTestServer,
                             protected ConversationDesk {
protected:
    // The desk's engine counts with these, not with its harness's own.
    using PageTestServer::tokens;

    // Runs before the test body and builds neither engine nor window, so a test can still change a
    // secret or a setting before it calls open().
    ConversationPageTest()
        : ConversationDesk({.folder = folder.path(),
                            .host = loopback.server.hostAndPort(),
                            .session = loopback.session,
                            .tokens = tokens}) {
        // The picture that the attachment tests add to a page, 400 by 300 pixels.
        writeFile(folder / "photo.png", encodedImage({400, 300}, "PNG", QColor(90, 90, 220)));
        // EXPECT rather than ASSERT, because an ASSERT returns from its function with a bare
        // return, which a constructor does not allow.
        EXPECT_TRUE(succeeded(defaultAssistantSaved));
        tokens.ready = true;
        // Records the request instead of opening a pane. It has to be set before a page is made,
        // since makePage copies the function into the page's services.
        openAccountSettings = [this](const std::string& backEnd) {
            accountTabsOpened.push_back(backEnd);
        };
        // The normal routes are in place before the first request can be sent; a test that needs
        // other answers replaces them later.
        answerByText();
    }

    // The ASSERT ends this helper and not the test that called it: after a failure the test body
    // runs on, and its next step is usually to dereference page(). A crash right after a failed
    // open is therefore a consequence of it.
    void open() { ASSERT_TRUE(ConversationDesk::open({640, 560})); }

    // Each asked text is answered "<text> done"; "hold…" keeps the reply
    // open after its chunk, "long…" sends many paragraphs slowly, "flood…"
    // streams words quickly without end, "fail…" gets a server error.
    void answerByText() {
        // One handler serves the whole chat path and decides anew for each request from the last
        // message sent, so a test chooses the server's behaviour by its wording alone. Questions
        // to several tabs can be answered differently at the same time.
        loopback.server.route("POST", chatPath, [](const LoopbackServer::Request& request) {
            const auto body = nlohmann::json::parse(request.body);
            const auto& content = body["messages"].back()["content"];
            // A message with pictures carries its content as a list of parts and not as a string.
            // Such a request counts as the text "images", matches none of the special words and is
            // answered "images done".
            const std::string asked = content.is_string() ? content.get<std::string>() : "images";
            // The message in this body is what the toast must show later, so the tests compare
            // against the word "overloaded".
            if (asked.starts_with("fail"))
                return Reply::json(R"({"error":{"message":"overloaded","type":"server_error",)"
                                   R"("param":null,"code":null}})",
                                   503);
            if (asked.starts_with("long")) {
                std::vector<std::string> pieces;
                // Forty paragraphs make the reply taller than the window, which the tests of
                // following and scrolling depend on. "Paragraph 0" opens the reply and is the
                // prefix by which it is found in the database.
                for (int i = 0; i < 40; ++i)
                    pieces.push_back("Paragraph " + std::to_string(i) +
                                     " of a long answer that wraps over the row.\n\n");
                Reply reply = Reply::events(replyEvents(pieces));
                return reply;
            }
            if (asked.starts_with("flood")) {
                // Words as fast as a quick model gives them, without end.
                Reply reply = Reply::events({chunkEvent("Flooding: "), chunkEvent("and on. ")});
                // The last piece is sent over and over, so the reply reads "Flooding: and on. and
                // on. " and grows until the client hangs up. A test that asks for it has to stop
                // it.
                reply.repeatLastPiece = true;
                return reply;
            }
            // Whatever reaches this line without "hold" gets its one chunk and a proper end. A
            // "hold" question falls through to a reply made of a bare chunk, without the events
            // that would finish it.
            if (!asked.starts_with("hold")) return Reply::events(replyEvents({asked + " done"}));
            Reply reply = Reply::events({chunkEvent(asked + " done")});
            // The connection stays open after the chunk, so the reply remains unfinished for as
            // long as a test needs and can end only from the client's side.
            reply.stallAfterPieces = true;
            return reply;
        });
    }

    // Goes through the input bar like a user's send, so the checks on read-only state, kept text
    // and chips cover the real path. It returns before the reply has arrived; callers wait for
    // what they need.
    void type(ChatListView& p, const std::string& text) {
        p.inputBar()->textView()->setPlainText(QString::fromStdString(text));
        p.inputBar()->sendInput();
    }

    // The last reply of the page's conversation once it has ended.
    bool replyEnded(ChatListView& p) {
        // Asks for the loaded mark on the message and also for the conversation's absence from the
        // engine's loading set. With the mark alone a test could go on while the engine still
        // counted the conversation as busy. An empty conversation, or one that ends in a question,
        // has no ended reply.
        const auto& conversation = p.tabItem().conversation;
        return !conversation->messages.empty() &&
               conversation->messages.back()->role == Chat::Role::assistant &&
               conversation->messages.back()->isLoaded &&
               !model->replies()->loadingMessages().value().contains(conversation->id);
    }

    // Counts in the database and not in memory, so waiting for 1 proves that the reply was
    // written. Unfinished replies are left out by isLoaded = 1. The prefix becomes part of a LIKE
    // pattern, so a quote, a percent sign or an underscore in it would change the query.
    std::int64_t storedReplies(const std::string& prefix) {
        // The prefixes are the tests' own words.
        const auto rows = db->dbWriter().read([&](Connection& c) {
            auto statement = c.prepare(
                "SELECT count(*) FROM chatMessage WHERE role = 'assistant' AND isLoaded = 1 AND "
                "content LIKE '" +
                prefix + "%'");
            return fetchRows(statement);
        });
        // The count comes back as the single column of a single row, also when nothing matches;
        // then it is 0 and rows.at(0) still exists.
        return std::get<std::int64_t>(rows.at(0).values().at(0));
    }

    // A conversation of `count` messages, questions and replies in turn,
    // the replies loaded with their heights stored; every ten messages
    // repeat, so conversations of any length look alike at both ends.
    std::shared_ptr<ChatConversation> longConversation(int count) {
        // Built in memory and never saved here. It needs an open desk, because the assistant comes
        // from the model's library.
        auto conversation =
            std::make_shared<ChatConversation>(model->library()->assistants().value().at(0));
        for (int i = 0; i < count; ++i) {
            const bool reply = i % 2 == 1;
            // A question and its reply share a size: messages 0 and 1 have 60 characters, 2 and 3
            // have 240, 8 and 9 have 4200, and 10 starts again at 60. A count that is a multiple
            // of ten therefore always ends with the same tall pair.
            const std::size_t size = std::vector<std::size_t>{60, 240, 1800, 600, 4200}[i / 2 % 5];
            auto m = std::make_shared<ChatMessage>(
                conversation->id + "-" + std::to_string(i), std::nullopt, conversation->id,
                reply ? Chat::Role::assistant : Chat::Role::user,
                std::string(size, reply ? 'r' : 'q') + " " + std::to_string(i),
                std::chrono::system_clock::now(), 40, 13, ChatMessage::FileList{}, false);
            if (reply) {
                m->isLoaded = true;
                // A stored height lets the list lay the row out before its page has rendered. It
                // grows with the text in whole steps: 60 characters give 57 + 6 = 63, and 4200
                // give 57 + 420 = 477.
                m->markdownH = static_cast<double>(57 + size / 10);
            }
            conversation->messages.push_back(std::move(m));
        }
        return conversation;
    }

    // Opens a tab of the conversation and waits until its first screen is
    // laid out and each reply row in it has given its text to its view.
    [[nodiscard]] bool openAndWaitForFirstScreen(
        const std::shared_ptr<ChatConversation>& conversation) {
        // The id of this tab is what the wait below looks for. Without that comparison the page of
        // the previously selected tab, which may already be complete, could be taken for the new
        // one.
        const PageBarItem tab{.prompt = conversation->prompt, .conversation = conversation};
        model->tabs()->addTabItem(tab);
        return waitUntil([&] {
            ChatListView* p = page();
            if (!p || p->tabItem().id != tab.id || !p->isVisible()) return false;
            const auto& cells = p->listView()->liveCells();
            // all_of is true for an empty range, so the check for at least one cell is what keeps
            // a list that is not laid out yet from passing.
            return !cells.empty() && std::ranges::all_of(cells, [](const auto& entry) {
                const ChatLeftCell* reply = static_cast<MessageRowCell*>(entry.second)->replyCell();
                // A question's row has no reply cell and counts as ready. A reply's row counts
                // once its view exists, its message is set and the view's content equals the
                // message's text, which also excludes a reused view that still holds another
                // reply.
                return !reply ||
                       (reply->markdownView() && reply->message() &&
                        reply->markdownView()->currentContent() == reply->message()->content);
            });
        });
    }

    // What a failure needs to be understood.
    std::string describe(ChatListView& p) {
        // Puts the shown rows beside the conversation's own messages, because the list may lag
        // behind the engine; a difference between the two points to the update of the list and not
        // to the transfer.
        std::string out = "shown:";
        for (const auto& m : p.items())
            out += " [" + std::string(m->role == Chat::Role::assistant ? "a" : "u") + " '" +
                   m->content + "' loaded " + std::to_string(m->isLoaded) + "]";
        out += " / conversation:";
        for (const auto& m : p.tabItem().conversation->messages) out += " '" + m->content + "'";
        out += " / loading " + std::to_string(model->replies()->loadingMessages().value().contains(
                                   p.tabItem().conversation->id));
        out += " / offset " + std::to_string(p.listView()->offset()) + " of " +
               std::to_string(p.listView()->verticalScrollBar()->maximum());
        out += " / requests " + std::to_string(loopback.server.requests().size());
        return out;
    }

    // Pixels of the window, over the page's last reply view, that stand
    // out from the reply box: the reply's text as the user sees it.
    int replyInk(ChatListView& p) {
        // The cells are ordered by row, so the last entry is the lowest row that has a cell. That
        // is the conversation's last reply only while the end of the list is in view. Without a
        // reply view there the result is 0, which a waiting test reads as not painted yet.
        const auto cells = p.listView()->liveCells();
        if (cells.empty()) return 0;
        const auto* row = static_cast<MessageRowCell*>(cells.rbegin()->second);
        if (!row->replyCell() || !row->replyCell()->markdownView()) return 0;
        QWidget* view = row->replyCell()->markdownView();
        // Grabs the whole window and not the view alone, so that whatever is drawn over or around
        // the reply counts as the user would see it.
        const QImage shot = window->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        // Only where the view shows through its box: a view taller than the
        // reply reaches over the footer's labels below it. (The view's own
        // visible region leaves out its opaque page, which covers it whole.)
        QRect shown = view->rect();
        // Cuts the view's rectangle down to its parent's. A view 300 pixels high in a box of 120
        // is read for its first 120 rows only.
        if (QWidget* box = view->parentWidget())
            shown &= QRect(view->mapFrom(box, QPoint(0, 0)), box->size());
        // Widget coordinates are logical and the image's are physical. At a ratio of 2 a box at
        // (10, 20) is read from (20, 40), with twice the width and height; without the factor the
        // count would cover the wrong part of the window.
        const QRect box(view->mapTo(window, shown.topLeft()) * dpr, shown.size() * dpr);
        // The background is sampled one pixel inside the corner, past any edge line. Comparing
        // with it, and not with a fixed colour, lets the same count work in light and dark.
        const int back = shot.pixelColor(box.topLeft() + QPoint(1, 1)).lightness();
        int ink = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                ink += std::abs(shot.pixelColor(x, y).lightness() - back) > 60;
        return ink;
    }

    // Runs what is already queued, with no wait for a timer or the network. processEvents alone
    // leaves deferred deletions pending when it is called from outside an event loop, so they are
    // sent explicitly; a deletion can queue further work, hence three rounds. Tests also use it
    // before they check that something did not happen.
    static void settle() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The back ends whose tab of the account pane was asked for.
    std::vector<std::string> accountTabsOpened;
};

// Follows one reply through its whole life: the controls while it streams, the controls after it,
// the list's position and the stored conversation.
TEST_F(ConversationPageTest, ASentQuestionIsAnsweredFollowedStoredAndThereAfterReopening) {
    open();
    ChatListView& p = *page();
    EXPECT_FALSE(p.stopView()->isVisible()) << "no messages, no stop control";
    type(p, "long story");
    // Checked without a wait: the input is locked and the control is switched within the send
    // itself, before the event loop runs again.
    EXPECT_TRUE(p.inputBar()->textView()->isReadOnly());
    EXPECT_EQ(p.stopView()->state, ChatState::stop);
    ASSERT_TRUE(waitUntil([&] { return replyEnded(p); }, 60000));
    // The end of the reply and its write to the database are separate events, so the stored row
    // has its own wait; the history read further down needs it.
    ASSERT_TRUE(waitUntil([&] { return storedReplies("Paragraph 0") == 1; }));
    EXPECT_FALSE(p.inputBar()->textView()->isReadOnly());
    EXPECT_EQ(p.stopView()->state, ChatState::regenerate);
    EXPECT_TRUE(p.stopView()->isVisible());
    ASSERT_EQ(p.items().size(), 2u);
    EXPECT_EQ(p.items()[0]->content, "long story");
    EXPECT_EQ(p.items()[0]->token, 2 + 7) << "two words and the request's overhead";
    // Followed: the end of the reply is in view.
    auto* list = p.listView();
    // The list may still be laying out the reply's last lines, so its position is waited for. The
    // maximum has to be above 0, because in a list too short to scroll the offset 0 would pass
    // without any following.
    ASSERT_TRUE(waitUntil([&] {
        return list->offset() >= list->verticalScrollBar()->maximum() - 1 &&
               list->verticalScrollBar()->maximum() > 0;
    })) << describe(p);

    // Reopened from the file, the conversation has both messages.
    const auto pageOfHistory = ChatConversation::fetchPage(*db, 0, 10);
    // Fetched from the database and not taken from the model, so this shows that the question was
    // stored along with its reply.
    ASSERT_EQ(pageOfHistory.size(), 1u);
    ASSERT_EQ(pageOfHistory[0]->messages.size(), 2u);
    EXPECT_EQ(pageOfHistory[0]->messages[1]->content, p.items()[1]->content);
    EXPECT_TRUE(pageOfHistory[0]->messages[1]->isLoaded);
}

// The server never ends a "hold" reply, so the stored row can only come from the stop.
TEST_F(ConversationPageTest, StopEndsTheTransferAndKeepsWhatArrived) {
    open();
    ChatListView& p = *page();
    type(p, "hold on");
    // Waits for the chunk before stopping; stopped earlier, there would be no partial text whose
    // keeping could be checked.
    ASSERT_TRUE(waitUntil(
        [&] { return p.items().size() == 2 && p.items()[1]->content == "hold on done"; }));
    p.stopView()->stateButton()->click();
    // The server has to see the connection close. A control that merely changed its look would
    // leave the transfer running and fail here.
    EXPECT_TRUE(loopback.server.waitForDisconnect());
    ASSERT_TRUE(waitUntil([&] { return storedReplies("hold on done") == 1; }));
    EXPECT_EQ(p.stopView()->state, ChatState::regenerate);
    EXPECT_FALSE(p.inputBar()->textView()->isReadOnly());
}

// A reply streamed as fast as quick models stream keeps its box as tall as
// its text, so the text never runs under the footer below it.
TEST_F(ConversationPageTest, AFastStreamGrowsItsReplysBoxWithItsText) {
    open();
    ChatListView& p = *page();
    type(p, "flood me");
    // More than 3000 characters takes 374 repeats of the eight-character piece after the ten
    // characters of "Flooding: ", which is far past the first screen of text.
    ASSERT_TRUE(waitUntil(
        [&] { return p.items().size() == 2 && p.items()[1]->content.size() > 3000; }, 30000));
    // Two cells are the question and its reply; the higher row, reached by rbegin, is the reply.
    const auto cells = p.listView()->liveCells();
    ASSERT_EQ(cells.size(), 2u);
    ChatLeftCell* reply = static_cast<MessageRowCell*>(cells.rbegin()->second)->replyCell();
    ASSERT_NE(reply, nullptr);
    MarkdownWebView* view = asWebView(reply->markdownView());
    ASSERT_NE(view, nullptr);
    // The page's text keeps growing: the box is to reach what the text was
    // a moment ago, within a line. The first reply's page may still be
    // starting when the text is already that long (the text shows as plain
    // text meanwhile): its height is taken once the page has rendered.
    int textHeight = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Asks the page itself for the height of its content. Outside this wait the value
            // stays fixed, so the later comparison has a target that does not move while the
            // stream goes on.
            textHeight =
                runScript(*view->webview()->page(), QString::fromUtf16(kContentHeightScript))
                    .toInt();
            return textHeight > 300;
        },
        30000))
        << "the page's text is " << textHeight << " px high";
    // ...and the row holds the box with the footer below it.
    MessageRowCell* row = static_cast<MessageRowCell*>(cells.rbegin()->second);
    EXPECT_TRUE(waitUntil(
        [&] {
            // For a text of 400 pixels the box must reach at least 376. The row must also have the
            // height it measured and be taller than the box alone, which leaves room for the
            // footer.
            return reply->markdownHeight() >= textHeight - 24 &&
                   row->height() == row->measuredHeight() &&
                   row->height() > reply->markdownHeight();
        },
        10000))
        << "the box is " << reply->markdownHeight() << " px high, its text " << textHeight
        << ", its row " << row->height() << " of " << row->measuredHeight();
    saveScreenshot(*window, QStringLiteral("conversation-fast-stream"));
    // This stream has no end of its own, so the test stops it and confirms that the server saw the
    // connection close.
    p.stopView()->stateButton()->click();
    EXPECT_TRUE(loopback.server.waitForDisconnect());
}

// Regenerating must work from each way a reply can end. The cases differ in the question's first
// word, which decides what the server does, and in whether the test presses stop.
TEST_F(ConversationPageTest, RegenerateAfterAFinishedStoppedOrFailedReplyStoresTheNewReply) {
    struct Case {
        const char* what;
        const char* asked;
        bool stop;
    };
    const std::vector<Case> cases = {
        {"finished", "plain question", false},
        {"stopped", "hold it", true},
        {"failed", "fail please", false},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tab gives each case an empty conversation, so item counts start from zero and the
        // earlier case's messages play no part.
        window->addAction();
        ASSERT_TRUE(
            waitUntil([&] { return page() && page()->isVisible() && page()->items().empty(); }));
        ChatListView& p = *page();
        type(p, c.asked);
        if (c.stop) {
            // A stop makes sense here only once some text has arrived; the reply is at row 1,
            // below its question.
            ASSERT_TRUE(
                waitUntil([&] { return p.items().size() == 2 && !p.items()[1]->content.empty(); }));
            p.stopView()->stateButton()->click();
        }
        ASSERT_TRUE(waitUntil([&] { return p.stopView()->state == ChatState::regenerate; }));
        // The control and the engine's loading set are separate signals. Regenerating needs both
        // settled, so the second is waited for as well.
        ASSERT_TRUE(waitUntil([&] {
            return !model->replies()->loadingMessages().value().contains(
                p.tabItem().conversation->id);
        }));
        // The server answers the regenerated question normally now.
        const std::string again = std::string(c.asked);
        // Replaces the whole handler with one fixed answer before the click that sends the
        // request. The new text ends in "again" where the first one ended in "done", so the count
        // below cannot match the old reply.
        loopback.server.route("POST", chatPath, Reply::events(replyEvents({again + " again"})));
        p.stopView()->stateButton()->click();
        EXPECT_EQ(p.stopView()->state, ChatState::stop);
        ASSERT_TRUE(waitUntil([&] { return storedReplies(again + " again") == 1; })) << describe(p);
        // Puts the answers by wording back; otherwise the next case's question would get this
        // case's fixed reply.
        answerByText();
    }
}

TEST_F(ConversationPageTest, DeletingEverythingHidesTheStopControl) {
    open();
    ChatListView& p = *page();
    type(p, "short");
    // Waits for the stored row too, so that the deletions below start from a reply that is
    // finished both in memory and in the database.
    ASSERT_TRUE(waitUntil([&] { return replyEnded(p) && storedReplies("short done") == 1; }));
    // The reply, then the question.
    p.deleteMessage(p.items()[1]);
    // The list follows the conversation a little later. Taking items()[0] for the second deletion
    // is right only after the reply's row has gone.
    ASSERT_TRUE(waitUntil([&] { return p.items().size() == 1; })) << describe(p);
    EXPECT_TRUE(p.stopView()->isVisible());
    p.deleteMessage(p.items()[0]);
    ASSERT_TRUE(waitUntil([&] { return p.items().empty(); })) << describe(p);
    EXPECT_FALSE(p.stopView()->isVisible());
    // The control is hidden but keeps its state, so it is ready to regenerate when messages appear
    // again.
    EXPECT_EQ(p.stopView()->state, ChatState::regenerate);
    EXPECT_TRUE(p.listView()->liveCells().empty());
    // Regenerate on an empty conversation does nothing.
    const auto asked = loopback.server.requests().size();
    // Called directly, since the hidden control cannot be pressed. The number of requests before
    // and after shows whether anything was sent.
    p.regenerate();
    settle();
    EXPECT_EQ(loopback.server.requests().size(), asked);
}

TEST_F(ConversationPageTest, TheHistoryButtonShowsWithItsHookEvenOnAnEmptyPage) {
    open();
    int shown = 0;
    for (const bool hooked : {false, true}) {
        SCOPED_TRACE(hooked);
        // Set before the tab is added, because a page takes its copy of the hook when it is made;
        // changing it later would not affect pages that already exist.
        historyHook = hooked ? std::function<void(QWidget&)>([&](QWidget&) { ++shown; }) : nullptr;
        window->addAction();
        ASSERT_TRUE(
            waitUntil([&] { return page() && page()->isVisible() && page()->items().empty(); }));
        ChatListView& p = *page();
        // A new tab reaches past conversations; only the stop control waits
        // for messages.
        EXPECT_EQ(p.historyButton()->isVisible(), hooked) << "no messages yet";
        EXPECT_FALSE(p.stopView()->isVisible());
        if (hooked) {
            p.historyButton()->click();
            // The counter runs on through the round: the click on the empty page makes it 1, the
            // click after the reply makes it 2. An exact count also catches a click that is
            // reported twice.
            EXPECT_EQ(shown, 1);
        }
        type(p, "short");
        ASSERT_TRUE(waitUntil([&] { return replyEnded(p); }));
        EXPECT_EQ(p.historyButton()->isVisible(), hooked);
        EXPECT_TRUE(p.stopView()->isVisible());
        if (hooked) {
            p.historyButton()->click();
            EXPECT_EQ(shown, 2);
        }
    }
}

TEST_F(ConversationPageTest, AnImageRefusedByAModelWithoutVisionKeepsTheTextAndTheChips) {
    struct Case {
        const char* model;
        bool sent;
    };
    // The same pictures and text go to a model that refuses them and to one that accepts them, so
    // the two outcomes differ by the model alone.
    const std::vector<Case> cases = {{"gpt-4", false}, {"gpt-4-vision-preview", true}};
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // The model is chosen before the tab is added, so the new page starts with it.
        model->backEnd()->setSelectModel(std::string(c.model));
        window->addAction();
        ASSERT_TRUE(
            waitUntil([&] { return page() && page()->isVisible() && page()->items().empty(); }));
        ChatListView& p = *page();
        const QUrl photo =
            QUrl::fromLocalFile(QString::fromStdString((folder / "photo.png").string()));
        // The same file is added twice on purpose: duplicates stay two chips and become two files
        // of the question.
        p.addImageFiles({photo, photo});
        ASSERT_EQ(p.fileBar()->items().size(), 2u);
        type(p, "what is in these pictures");
        if (!c.sent) {
            EXPECT_EQ(p.inputBar()->textView()->toPlainText(),
                      QStringLiteral("what is in these pictures"));
            EXPECT_FALSE(p.inputBar()->textView()->isReadOnly());
            EXPECT_EQ(p.fileBar()->items().size(), 2u);
            EXPECT_EQ(p.stopView()->state, ChatState::regenerate);
            EXPECT_EQ(toast.configuration().title, LocalizedText::gptvisionModelDesc.value());
            // The refusal shows at once, but a question added by a later event would not, so the
            // queue is emptied before the conversation is checked to be empty.
            settle();
            EXPECT_TRUE(p.tabItem().conversation->messages.empty());
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return !p.items().empty(); }));
        const auto question = p.items()[0];
        ASSERT_EQ(question->files.size(), 2u);
        for (const auto& file : question->files) EXPECT_EQ(file->type, ChatFileType::image);
        // Five words, 7 for the request and 85 for each of the two pictures: 5 + 7 + 170 = 182.
        EXPECT_EQ(question->token, 5 + 7 + 2 * 85);
        EXPECT_TRUE(p.fileBar()->items().empty());
        EXPECT_TRUE(p.inputBar()->textView()->toPlainText().isEmpty());
    }
}

// An assistants page can send only once the service has made its thread:
// a send before that (the thread still on its way, or refused) is refused
// by the engine, and nothing typed or attached may go with it.
TEST_F(ConversationPageTest, ASendBeforeTheAssistantsThreadIsMadeKeepsTheTextAndTheChips) {
    Reply refused = Reply::json(R"({"error":{"message":"no threads today","type":"server_error",)"
                                R"("param":null,"code":null}})",
                                500);
    // One blank piece and then a stall: the request for the thread is being answered, but the
    // answer never completes, which holds the page in the state before its thread exists.
    Reply pending = Reply::json("");
    pending.pieces = {" "};
    pending.stallAfterPieces = true;
    struct Case {
        const char* name;
        Reply thread;
    };
    const std::vector<Case> cases = {{"thread refused", refused}, {"thread not made yet", pending}};
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The route has to be in place before the tab is added, because opening the page is what
        // asks for the thread.
        loopback.server.route("POST", "/v1/threads", c.thread);
        // Cleared so that a text found later must come from this round and not from the round
        // before.
        toast.configuration().title.clear();
        const auto asked = loopback.server.requests().size();
        // A copy, so changing its api leaves the library's assistant as it was for the next round.
        ChatAssistant assistant = model->library()->assistants().value().at(0);
        assistant.api = ChatAPI::assistant;
        const PageBarItem tab{.prompt = assistant,
                              .conversation = std::make_shared<ChatConversation>(assistant)};
        model->tabs()->addTabItem(tab);
        ASSERT_TRUE(waitUntil(
            [&] { return page() && page()->tabItem().id == tab.id && page()->isVisible(); }));
        // Counted from the number taken before the tab was opened. After this the thread has
        // really been asked for, so the sends below meet a pending or refused thread and not one
        // that was never requested.
        ASSERT_TRUE(loopback.server.waitForRequests(asked + 1));
        // The refusal's own toast first: arriving later, it would cover the
        // toast of the refused send looked for below.
        if (c.thread.status != 200)
            ASSERT_TRUE(waitUntil([&] { return !toast.configuration().title.empty(); }));
        ChatListView& p = *page();
        const QUrl photo =
            QUrl::fromLocalFile(QString::fromStdString((folder / "photo.png").string()));
        p.addImageFiles({photo});
        // Each attempt is refused and says why, the same reason again too.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(testing::Message() << "attempt " << attempt);
            // Both attempts produce the same message. Without clearing it, the second wait would
            // be satisfied by the first attempt's toast.
            toast.configuration().title.clear();
            type(p, "summarise the report");
            ASSERT_TRUE(waitUntil(
                [&] { return toast.configuration().title == LocalizedText::requestFail.value(); }));
            // Lets any late clearing of the input or the chips happen before they are checked.
            settle();
            EXPECT_EQ(p.inputBar()->textView()->toPlainText(),
                      QStringLiteral("summarise the report"));
            EXPECT_FALSE(p.inputBar()->textView()->isReadOnly());
            EXPECT_EQ(p.fileBar()->items().size(), 1u);
            EXPECT_EQ(p.stopView()->state, ChatState::regenerate);
        }
        // The tab and its page share this conversation through a pointer, so two refused sends
        // that had added a question would show up here.
        EXPECT_TRUE(tab.conversation->messages.empty());
    }
    // In the last case the thread's answer is still stalled when the loop ends, so the server is
    // told to let go before the fixture is torn down.
    loopback.server.release();
}

// A file a reply produced, fetched through its chip: saved into the
// Downloads folder or its error shown, and in both cases the chip is told
// once, so it stops spinning and can be pressed again.
TEST_F(ConversationPageTest, ADownloadIsSavedOrItsErrorShownAndItsChipIsAlwaysReleased) {
    struct Case {
        const char* name;
        std::filesystem::path downloads;
        bool saved;
    };
    // A plain file cannot have a folder below it, so creating that path fails whatever rights the
    // user running the tests has.
    writeFile(folder / "blocker", QByteArray("not a folder"));
    const std::vector<Case> cases = {
        {"a folder that can be made", folder / "Downloads", true},
        {"a folder below a file", folder / "blocker" / "Downloads", false}};
    Reply content = Reply::json("");
    content.contentType = "application/octet-stream";
    content.body = "a,b\n1,2\n";
    loopback.server.route("GET", "/v1/files/file-report/content", content);
    // Counts over both cases, which is why each round compares with the value it started from.
    int stops = 0;
    std::optional<std::string> stopError;
    // Declared after the two variables it writes to, so it is destroyed before them. It hears the
    // same notification that releases the chip.
    const Cancellable watching = notifications.observe(DownloadingFileStop::notification,
                                                       [&](const DownloadingFileStop& stop) {
                                                           ++stops;
                                                           stopError = stop.error;
                                                       });
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Belongs to one round: the folder is chosen before the click, and the next case sets its
        // own.
        ScopedEnv downloadsHere("XDG_DOWNLOAD_DIR", c.downloads.string());
        auto conversation = longConversation(2);
        const auto& reply = conversation->messages.back();
        // The file is attached before the tab opens, so the chip is there from the row's first
        // layout and no update of the message is needed.
        reply->files.push_back(std::make_shared<ChatMessageFile>(
            ChatMessageFile::make("file-report", reply->id, ChatFileType::file, std::nullopt,
                                  "report.csv", ChatFileMode::download)));
        ASSERT_TRUE(openAndWaitForFirstScreen(conversation));
        ChatListView& p = *page();
        ChatFileBarCell* chip = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // The page may hold chips that are hidden or have no item, so the search asks for a
            // visible one that shows this very file.
            const auto chips = p.findChildren<ChatFileBarCell*>();
            const auto shown = std::ranges::find_if(chips, [](ChatFileBarCell* cell) {
                return cell->isVisible() && cell->item() && cell->item()->id == "file-report";
            });
            chip = shown == chips.end() ? nullptr : *shown;
            return chip != nullptr;
        }));
        auto* button = chip->findChild<QToolButton*>(QStringLiteral("actionButton"));
        auto* spinner = chip->findChild<ZelActivityIndicatorView*>(QStringLiteral("indicator"));
        ASSERT_TRUE(button && spinner);
        const int stopsBefore = stops;
        button->click();
        // The spinner runs as soon as the click returns, before any answer can have arrived.
        EXPECT_TRUE(spinner->isAnimating());
        ASSERT_TRUE(waitUntil([&] { return stops > stopsBefore; }));
        // The wait above ends with the first notification; this gives a second one the chance to
        // arrive, so that the exact count means something.
        settle();
        EXPECT_EQ(stops, stopsBefore + 1) << "the chip is told once";
        EXPECT_FALSE(spinner->isAnimating());
        EXPECT_FALSE(button->isHidden());

        std::vector<std::filesystem::path> files;
        std::error_code none;
        // With an error code the iterator of a missing folder is simply empty instead of throwing.
        // The failing case needs this, since its folder never comes to exist.
        for (const auto& entry : std::filesystem::directory_iterator(c.downloads, none))
            files.push_back(entry.path());
        if (c.saved) {
            EXPECT_FALSE(stopError.has_value());
            ASSERT_EQ(files.size(), 1u);
            // The saved name has something in front of the original one, so just the ending is
            // compared.
            EXPECT_TRUE(files[0].filename().string().ends_with("_report.csv")) << files[0];
            std::ifstream saved(files[0], std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "a,b\n1,2\n");
            EXPECT_EQ(toast.configuration().title, LocalizedText::downloadSuccessful.value());
        } else {
            ASSERT_TRUE(stopError.has_value());
            EXPECT_TRUE(files.empty());
            // One error text reaches the notification, the toast and the button's tooltip, so the
            // reason can still be read on the chip after the toast has gone.
            EXPECT_EQ(toast.configuration().title, *stopError);
            EXPECT_EQ(button->toolTip().toStdString(), *stopError);
        }
    }
}

TEST_F(ConversationPageTest, AnErrorInOnePageLeavesTheOtherStreaming) {
    open();
    ChatListView& first = *page();
    type(first, "hold the line");
    // The first reply must have begun before the second tab is opened, or the test would not show
    // that a running stream survives.
    ASSERT_TRUE(
        waitUntil([&] { return first.items().size() == 2 && !first.items()[1]->content.empty(); }));
    window->addAction();
    ASSERT_TRUE(waitUntil([&] { return page() && page() != &first && page()->isVisible(); }));
    ChatListView& second = *page();
    type(second, "fail now");
    // Errors are kept by conversation id, which is what ties the failure to the second page alone.
    ASSERT_TRUE(waitUntil([&] {
        return model->replies()->conversationErrors().value().contains(
            second.tabItem().conversation->id);
    }));
    ASSERT_TRUE(waitUntil([&] { return second.stopView()->state == ChatState::regenerate; }));
    // The text comes out of the server's JSON error body, not from the status code 503.
    EXPECT_EQ(toast.configuration().title, "overloaded");
    settle();
    // Asked of the engine as well as of the control below, because the first page is hidden and
    // its control alone could be out of date.
    EXPECT_TRUE(
        model->replies()->loadingMessages().value().contains(first.tabItem().conversation->id))
        << "the other page streams on";
    EXPECT_EQ(first.stopView()->state, ChatState::stop);
    saveScreenshot(*window, QStringLiteral("conversation-error-toast"));
}

TEST_F(ConversationPageTest, ABackEndNotSetUpSaysWhatIsMissingAndOpensItsTab) {
    // OpenAI is chosen, but its key was never saved.
    secrets.setText("OpenAIKey", std::nullopt);
    open();
    ChatListView& p = *page();
    type(p, "hello?");
    ASSERT_TRUE(waitUntil([&] { return !accountTabsOpened.empty(); }));
    // Compared as a whole list, so the pane must have been asked for exactly once and for this
    // back end.
    EXPECT_EQ(accountTabsOpened, std::vector<std::string>{"openai"});
    EXPECT_EQ(toast.configuration().title, LocalizedText::openaiKeyMissing.value());
    ASSERT_TRUE(waitUntil([&] { return p.stopView()->state == ChatState::regenerate; }));
    EXPECT_FALSE(p.inputBar()->textView()->isReadOnly());
    // The list hears of the refusal a turn after the stop control does.
    ASSERT_TRUE(waitUntil([&] { return p.items().size() == 1u; }))
        << "the question stays, no empty reply: " << p.items().size() << " rows";
    EXPECT_EQ(p.items()[0]->content, "hello?");
    // The refusal happens before anything is sent, so the server has seen no request at all.
    EXPECT_TRUE(loopback.server.requests().empty());
    saveScreenshot(*window, QStringLiteral("conversation-back-end-not-set-up"));
}

TEST_F(ConversationPageTest, ClosingAStreamingTabKeepsItsPartialReply) {
    open();
    ChatListView& first = *page();
    // A copy, because the page and its own tab item go away when the tab is removed, while the id
    // is still needed at the end.
    const PageBarItem tab = first.tabItem();
    type(first, "hold until closed");
    ASSERT_TRUE(
        waitUntil([&] { return first.items().size() == 2 && !first.items()[1]->content.empty(); }));
    // Another tab takes the selection first, so the stream is closed while it runs in the
    // background.
    window->addAction();
    ASSERT_TRUE(waitUntil([&] { return page() && page() != &first; }));
    // From here on the reference to the first page must not be used: removing the tab leads to the
    // page's deletion, which the last wait confirms.
    model->tabs()->removeTabItem(tab);
    EXPECT_TRUE(loopback.server.waitForDisconnect());
    ASSERT_TRUE(waitUntil([&] { return storedReplies("hold until closed done") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return window->tabViewController()->page(tab.id) == nullptr; }));
}

TEST_F(ConversationPageTest, ARowOutOfViewWhenTheWindowNarrowsShowsItsReplyAtTheNewWidth) {
    open();
    // Replies of a dozen wrapped paragraphs, measured as they are shown.
    std::string text;
    // Each paragraph is long enough to wrap at both widths, and twelve of them make one reply
    // taller than the window, so its row leaves the view entirely when the list scrolls to the
    // end.
    for (int i = 0; i < 12; ++i)
        text += "Paragraph " + std::to_string(i) +
                " of a reply long enough to wrap over two or three lines of the row, and into "
                "one or two more when the window is made narrower than it was.\n\n";
    auto conversation =
        std::make_shared<ChatConversation>(model->library()->assistants().value().at(0));
    for (int i = 0; i < 12; ++i) {
        const bool reply = i % 2 == 1;
        auto m = std::make_shared<ChatMessage>(
            conversation->id + "-" + std::to_string(i), std::nullopt, conversation->id,
            reply ? Chat::Role::assistant : Chat::Role::user, reply ? text : "Question",
            std::chrono::system_clock::now(), 40, 13, ChatMessage::FileList{}, false);
        // No height is stored with these messages, unlike in longConversation, so the value read
        // later was measured by the row itself.
        m->isLoaded = reply;
        conversation->messages.push_back(std::move(m));
    }
    ASSERT_TRUE(openAndWaitForFirstScreen(conversation));
    ChatListView& p = *page();
    MessageListView& list = *p.listView();
    const MessagePtr first = conversation->messages[1];
    // Looks the cell up anew on each call, since scrolling gives a row's cell away and brings back
    // another. The message is compared too, so a reused cell that still shows a different reply
    // does not count.
    const auto firstCell = [&]() -> ChatLeftCell* {
        const auto found = list.liveCells().find(1);
        if (found == list.liveCells().end()) return nullptr;
        ChatLeftCell* reply = static_cast<MessageRowCell*>(found->second)->replyCell();
        return reply && reply->message() == first ? reply : nullptr;
    };
    // A measured height alone could belong to the view's previous content. The page must also be
    // loaded and hold this reply's text before the height is taken as its own.
    const auto measured = [&] {
        ChatLeftCell* reply = firstCell();
        return reply && reply->measuredHeight() && reply->markdownView()->pageLoaded() &&
               reply->markdownView()->currentContent() == first->content;
    };
    list.verticalScrollBar()->setValue(0);
    ASSERT_TRUE(waitUntil(measured, 60000));
    // The height at the full width of 640, kept for comparison with the one at 460.
    const double wide = first->markdownH;

    // Narrower while the reply's row has no cell: its text wraps into more
    // lines than the height it was measured at.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    settle();
    // The point of the test is a row without a cell during the resize. If the row still had one,
    // it would simply be measured again in place and the test would prove nothing.
    ASSERT_EQ(firstCell(), nullptr);
    window->resize(460, 560);
    settle();
    list.verticalScrollBar()->setValue(0);
    ASSERT_TRUE(waitUntil(measured, 60000));
    settle();
    ChatLeftCell& cell = *firstCell();
    // Asks the rendered page for its height, independent of what the cell and the message have
    // recorded.
    const double pageHeight = runPageScript(*asWebView(cell.markdownView())->webview()->page(),
                                            QString::fromUtf16(kContentHeightScript))
                                  .toDouble();
    EXPECT_GT(pageHeight, wide) << "the narrower row wraps into more lines";
    // The box is rounded up to whole pixels while the message keeps the exact value: a page of
    // 812.4 gives a box of 813 and a stored height of 812.4.
    EXPECT_DOUBLE_EQ(cell.markdownHeight(), std::ceil(pageHeight));
    EXPECT_DOUBLE_EQ(first->markdownH, pageHeight);
}

TEST_F(ConversationPageTest, AFontSizeChangeLaysTheRowsOutAgainAtTheNewSize) {
    open();
    ChatListView& p = *page();
    type(p, "short answer please");
    ASSERT_TRUE(waitUntil([&] { return replyEnded(p); }));
    // Storing the size and announcing it are two steps: the page learns of the change from the
    // notification posted next, so the value must already be stored by then.
    defaults.set(ChatDefaultsKeys::fontSize(), std::int64_t{17});
    notifications.post(Notifications::fontSizeSettingChanges, 17);
    ASSERT_TRUE(waitUntil([&] { return p.fontSize() == 17; }));
    ASSERT_TRUE(waitUntil([&] { return p.listView()->liveCells().size() == 2; }));
    for (const auto& [row, cell] : p.listView()->liveCells()) {
        auto* rowCell = static_cast<MessageRowCell*>(cell);
        // A question's row has no reply cell and is passed over; the measured height matters for
        // replies.
        if (auto* reply = rowCell->replyCell()) {
            EXPECT_EQ(reply->fontSize(), 17);
            // Measured again at the new size and stored.
            ASSERT_TRUE(waitUntil([&] { return reply->measuredHeight().has_value(); }));
        }
    }
}

TEST_F(ConversationPageTest, ScrollingUpMidReplyFreesTheListOnlyPastFivePixels) {
    struct Case {
        int up;
        bool free;
    };
    // The two values on either side of the limit: five pixels up still follows, six lets go.
    const std::vector<Case> cases = {{5, false}, {6, true}};
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.up);
        window->addAction();
        ASSERT_TRUE(
            waitUntil([&] { return page() && page()->isVisible() && page()->items().empty(); }));
        ChatListView& p = *page();
        // A long history first, so the list can scroll.
        type(p, "long first");
        ASSERT_TRUE(waitUntil([&] { return replyEnded(p); }, 60000));
        type(p, "hold here");
        // The second question makes four rows, and row 3 is the reply being held open. Its text
        // must have begun, as the rule under test applies during a reply.
        ASSERT_TRUE(waitUntil([&] {
            return p.items().size() == 4 && !p.items()[3]->content.empty();
        })) << describe(p);
        auto* bar = p.listView()->verticalScrollBar();
        // The list must be at its end, so that the distance moved equals the distance from the
        // end, and have more than 20 pixels to scroll, so that six fit.
        ASSERT_TRUE(
            waitUntil([&] { return bar->maximum() > 20 && bar->value() == bar->maximum(); }));
        bar->setValue(bar->value() - c.up);
        EXPECT_EQ(p.shouldFreeScrolling(), c.free);
        EXPECT_EQ(p.listView()->isFollowing(), !c.free);
        // The held reply would never finish, so it is stopped before the next round opens its own
        // tab.
        p.stopGenerating();
        ASSERT_TRUE(waitUntil([&] { return replyEnded(p); }));
    }
}

TEST_F(ConversationPageTest, PageHotKeysMoveAndOpenWithoutWrapping) {
    open();
    for (int i = 0; i < 2; ++i) window->addAction();
    const auto tabs = model->tabs()->tabItems().value();
    ASSERT_EQ(tabs.size(), 3u);
    struct Case {
        const char* what;
        std::size_t from;
        HotKeyAction action;
        std::size_t selected;
        std::size_t count;
    };
    // The rows share one set of tabs and run in order. The one that adds a tab comes last, because
    // the others count on three.
    const std::vector<Case> cases = {
        {"next from the first", 0, HotKeyAction::nextPage, 1, 3},
        {"next on the last", 2, HotKeyAction::nextPage, 2, 3},
        {"previous on the first", 0, HotKeyAction::previousPage, 0, 3},
        {"previous from the last", 2, HotKeyAction::previousPage, 1, 3},
        {"the panel's own code", 1, HotKeyAction::togglePanel, 1, 3},
        {"new page", 0, HotKeyAction::newPage, 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row picks its own starting tab, so it does not depend on where the row before it
        // ended.
        model->tabs()->selectTab(model->tabs()->tabItems().value()[c.from]);
        hotKeys.publish(c.action);
        // Count and selection are compared together. Where nothing should change this holds at
        // once, so those rows show that the key has no immediate effect.
        ASSERT_TRUE(waitUntil([&] {
            return model->tabs()->tabItems().value().size() == c.count &&
                   model->tabs()->selectTabItem().value() ==
                       model->tabs()->tabItems().value()[c.selected];
        }));
    }
}

TEST_F(ConversationPageTest, TheAssistantMenuOpensAPageForTheChosenAssistant) {
    open();
    QMenu* menu = window->makePromptsMenu();
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 2u) << "the default assistant and a separator; no editor, no New";
    EXPECT_EQ(actions[0]->text(),
              QString::fromStdString(model->library()->assistants().value()[0].name));
    EXPECT_TRUE(actions[1]->isSeparator());
    // Triggering the action directly stands for choosing it; the new tab is there when the call
    // returns.
    actions[0]->trigger();
    EXPECT_EQ(model->tabs()->tabItems().value().size(), 2u);
    // An assistant that went away between the menu and the choice.
    window->handleMenuItemSelected("no-such-assistant");
    // An id that matches no assistant leaves the tabs as they are: no page is added.
    EXPECT_EQ(model->tabs()->tabItems().value().size(), 2u);
    // Two pages of the same assistant have conversations of their own.
    const auto& tabs = model->tabs()->tabItems().value();
    // The pointers and the ids both have to differ: shared objects would mix the messages in
    // memory, and equal ids would mix them in the database.
    EXPECT_NE(tabs[0].conversation, tabs[1].conversation);
    EXPECT_NE(tabs[0].conversation->id, tabs[1].conversation->id);
    // The menu was requested by the test and is never shown, so the test deletes it.
    delete menu;
}

TEST_F(ConversationPageTest, TabsNotShownParkTheirCellsAndKeepTheirState) {
    open();
    ChatListView& first = *page();
    type(first, "short one");
    ASSERT_TRUE(
        waitUntil([&] { return replyEnded(first) && !first.listView()->liveCells().empty(); }));
    first.inputBar()->textView()->setPlainText(QStringLiteral("half typed"));
    // Taken while the reply's row is in view. It is the upper bound for later, when six more tabs
    // exist and this one is hidden.
    const std::size_t viewsForOnePage = pool.inUseCount();
    // Each new tab takes the selection, so the first page ends up hidden behind six others.
    for (int i = 0; i < 6; ++i) window->addAction();
    settle();
    EXPECT_TRUE(first.listView()->liveCells().empty());
    EXPECT_EQ(first.listView()->cellCount(), 0u);
    EXPECT_LE(pool.inUseCount(), viewsForOnePage) << "hidden tabs hold no reply views";
    // The new tabs have grown in and the last one is centred.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->pageBar()->isAnimating(); }, 2000));
    saveScreenshot(*window, QStringLiteral("conversation-many-tabs"));
    model->tabs()->selectTab(model->tabs()->tabItems().value()[0]);
    ASSERT_TRUE(
        waitUntil([&] { return first.isVisible() && !first.listView()->liveCells().empty(); }));
    // The page itself was kept while its cells were given away, so the unsent text survives and
    // needs no restoring.
    EXPECT_EQ(first.inputBar()->textView()->toPlainText(), QStringLiteral("half typed"));
}

TEST_F(ConversationPageTest, CellsAndReplyViewsDoNotGrowWithTheConversation) {
    struct Case {
        int messages;
        std::size_t cells = 0;
        std::size_t views = 0;
    };
    // Both lengths are multiples of ten, so the two conversations end with messages of the same
    // sizes, and an equal screenful needs equal numbers of cells and views.
    std::vector<Case> cases = {{100}, {1000}};
    open();
    for (auto& c : cases) {
        SCOPED_TRACE(c.messages);
        ASSERT_TRUE(openAndWaitForFirstScreen(longConversation(c.messages)));
        settle();
        // The tab before this one is hidden now: its views are free again.
        pool.collectDetachedWebViews();
        c.cells = page()->listView()->liveCells().size();
        c.views = pool.inUseCount();
    }
    // Rules out the empty case: with no views at all, the equality below would hold for nothing.
    EXPECT_GT(cases[0].views, 0u);
    EXPECT_LT(cases[0].cells, 40u) << "a screenful and its margins, not the whole list";
    EXPECT_EQ(cases[1].cells, cases[0].cells);
    EXPECT_EQ(cases[1].views, cases[0].views);
}

TEST_F(ConversationPageTest, TwentyTabsOfRepliesHoldAsManyReplyViewsAsOne) {
    open();
    std::vector<PageBarItem> tabs;
    std::size_t viewsOfOne = 0;
    // Where the reader of the first tab is: the row at the top of the view
    // and how far into it. (Rows measured above it may move the offset.)
    ScrollAnchor firstPlace;
    int firstOffset = 0;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(openAndWaitForFirstScreen(longConversation(60)));
        tabs.push_back(page()->tabItem());
        settle();
        pool.collectDetachedWebViews();
        // The later rounds just add tabs; the number of views and the reading position are taken
        // from the first one.
        if (i > 0) continue;
        viewsOfOne = pool.inUseCount();
        // The first tab is left scrolled to its middle.
        auto* bar = page()->listView()->verticalScrollBar();
        // The middle is used because both ends are positions a list could come back to by default,
        // without having remembered anything.
        bar->setValue(bar->maximum() / 2);
        // Rows that come into view measure themselves; the list keeps the
        // row in view in place meanwhile.
        settle();
        firstOffset = bar->value();
        ASSERT_GT(firstOffset, 0);
        // Saved as a row and a distance into it, because the offset in pixels changes whenever a
        // row above turns out taller or shorter than assumed.
        firstPlace = ScrollAnchor::at(page()->listView()->geometry(), firstOffset);
    }
    EXPECT_GT(viewsOfOne, 0u);
    // Nineteen more tabs have been opened, and still just the selected one holds views. Its
    // conversation has the same shape as the first, so the numbers must be equal.
    EXPECT_EQ(pool.inUseCount(), viewsOfOne);
    // Stops one short of the end, because the last tab is the one being shown and does have cells.
    for (std::size_t i = 0; i + 1 < tabs.size(); ++i) {
        auto* hidden = static_cast<ChatListView*>(window->tabViewController()->page(tabs[i].id));
        ASSERT_NE(hidden, nullptr);
        EXPECT_EQ(hidden->listView()->cellCount(), 0u) << "tab " << i;
    }
    // Shown again, the first tab is where it was left.
    model->tabs()->selectTab(tabs[0]);
    ASSERT_TRUE(waitUntil([&] {
        return page() && page()->tabItem().id == tabs[0].id &&
               !page()->listView()->liveCells().empty();
    }));
    const auto place =
        ScrollAnchor::at(page()->listView()->geometry(), page()->listView()->offset());
    EXPECT_EQ(place.row, firstPlace.row);
    EXPECT_DOUBLE_EQ(place.intoRow, firstPlace.intoRow);
    settle();
    pool.collectDetachedWebViews();
    // Its rows in view hold the only views in use.
    const auto replyRows =
        std::ranges::count_if(page()->listView()->liveCells(), [](const auto& e) {
            return static_cast<MessageRowCell*>(e.second)->replyCell() != nullptr;
        });
    // One view for each reply row that has a cell, counted on the page itself: a hidden tab that
    // kept a view, or a view not given back, would make the pool's number larger.
    EXPECT_EQ(pool.inUseCount(), static_cast<std::size_t>(replyRows));
}

// Reply views go back to the pool when their tab is parked and are lent
// again when a tab shows; in the dark round even the first view is one the
// light round gave back, from a window that is gone.
TEST_F(ConversationPageTest, AReplyShowsItsTextInAViewTakenBackFromThePool) {
    constexpr int kTextInk = 50;  // "hold a while done" inks a few hundred
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before open(), so the window and its pages are built under the scheme, and put in
        // place anew for each round.
        SchemePalette palette(dark);
        open();
        ChatListView& p = *page();
        type(p, "hold a while");
        // Row 1 is the reply. Its measured height shows that the page has rendered, but not that
        // it has been painted, so the ink is waited for separately.
        ASSERT_TRUE(waitUntil([&] {
            auto cells = p.listView()->liveCells();
            return cells.size() == 2 &&
                   static_cast<MessageRowCell*>(cells.at(1))->measuredHeight() > 0;
        }));
        EXPECT_TRUE(waitUntil([&] { return replyInk(p) > kTextInk; }, 5000))
            << "reply box blank when first shown";
        // Adding a tab parks the first one, which gives its cells and views back; the check after
        // settle() makes sure of that, so the second look really is at a view lent again.
        window->addAction();
        settle();
        ASSERT_TRUE(p.listView()->liveCells().empty()) << "the parked tab kept its cells";
        model->tabs()->selectTab(model->tabs()->tabItems().value()[0]);
        ASSERT_TRUE(
            waitUntil([&] { return p.isVisible() && p.listView()->liveCells().size() == 2; }));
        EXPECT_TRUE(waitUntil([&] { return replyInk(p) > kTextInk; }, 5000))
            << "reply box blank after its tab came back";
        p.stopGenerating();
        ASSERT_TRUE(waitUntil([&] { return replyEnded(p); }));
        // Takes the desk apart in the order its destructor uses: the window first, then its
        // deferred deletions, then the store, which the window refers to, and the model last. The
        // pool is a member of the desk and stays, so the next open() finds the views given back
        // here.
        delete window;
        window = nullptr;
        settle();
        appStore.reset();
        model.reset();
    }
}

TEST_F(ConversationPageTest, ScreenshotsMidStreamAndStoppedInLightAndDark) {
    for (const bool dark : {false, true}) {
        SchemePalette palette(dark);
        open();
        ChatListView& p = *page();
        type(p, "hold a while");
        ASSERT_TRUE(
            waitUntil([&] { return p.items().size() == 2 && !p.items()[1]->content.empty(); }));
        // A message with text does not mean a finished layout: both rows need a cell and the reply
        // a measured height before a picture is worth taking.
        ASSERT_TRUE(waitUntil([&] {
            auto cells = p.listView()->liveCells();
            return cells.size() == 2 &&
                   static_cast<MessageRowCell*>(cells.at(1))->measuredHeight() > 0;
        }));
        settle();
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_EQ(p.stopView()->state, ChatState::stop);
        // Rendered is not yet painted: the shot waits for the text on screen.
        EXPECT_TRUE(waitUntil([&] { return replyInk(p) > 50; }, 5000));
        saveScreenshot(*window, QStringLiteral("conversation-mid-stream-") + scheme);
        p.stopGenerating();
        ASSERT_TRUE(waitUntil([&] { return replyEnded(p); }));
        settle();
        // Stopping changes the row, so the text has to be on screen again before the second
        // picture.
        EXPECT_TRUE(waitUntil([&] { return replyInk(p) > 50; }, 5000));
        saveScreenshot(*window, QStringLiteral("conversation-stopped-") + scheme);
        // The stop control draws its button on the page.
        const QImage stop = p.stopView()->stateButton()->grab().toImage();
        // The corner stands for the background. Counting the pixels that differ from it along the
        // middle line works in both schemes, without naming a colour.
        const QColor corner = stop.pixelColor(0, 0);
        int inked = 0;
        for (int x = 0; x < stop.width(); ++x)
            inked += stop.pixelColor(x, stop.height() / 2) != corner;
        EXPECT_GT(inked, 3) << "an empty stop control";
        // The selected tab stands apart from another.
        window->addAction();
        model->tabs()->selectTab(model->tabs()->tabItems().value()[0]);
        auto* bar = window->pageBar();
        // The bar builds and marks its cells a little after the selection changes, and the cells'
        // positions are needed below.
        ASSERT_TRUE(
            waitUntil([&] { return bar->cells().size() == 2 && bar->cells()[0]->isSelected(); }));
        settle();
        QImage tabs;
        // Besides saving the picture, this hands the image back through the last argument, so the
        // colours compared are those of the saved shot.
        saveScreenshot(*bar, QStringLiteral("conversation-tabs-") + scheme, &tabs);
        const qreal dpr = tabs.devicePixelRatio();
        // Four pixels from the cell's left edge at half its height, scaled to the image's physical
        // pixels, to read the cell's fill and not its label.
        const auto inCell = [&](int i) {
            auto* cell = bar->cells()[static_cast<std::size_t>(i)];
            return cell->mapTo(bar, QPoint(4, cell->height() / 2)) * dpr;
        };
        EXPECT_NE(tabs.pixelColor(inCell(0)), tabs.pixelColor(inCell(1)));
        // The same order of taking apart as in the test before, needed because the dark round
        // builds its window and engine afresh.
        delete window;
        window = nullptr;
        settle();
        appStore.reset();
        model.reset();
    }
}

}  // namespace
}  // namespace morlane::test
