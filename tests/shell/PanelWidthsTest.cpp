#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QVariantList>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "conversation/ChatLeftCell.h"
#include "conversation/ChatListView.h"
#include "conversation/MessageListView.h"
#include "conversation/MessageRowCell.h"
#include "conversation/markdown/ContentWebView.h"
#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatTabs.h"
#include "shell/HomeWindow.h"
#include "tests/ai-client/ClientTestSupport.h"
#include "tests/conversation/ReplyViewHarness.h"
#include "tests/engine/EngineFixture.h"
#include "tests/shell/ConversationDesk.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/DesktopTools.h"
#include "tests/support/qt/Screenshots.h"

// The panel at every width a person may give it, from its narrowest to the
// whole screen: the reply the reader was looking at stays where it was, is
// measured again at the new width and is drawn on the screen.
namespace morlane::test {
namespace {

using MessagePtr = std::shared_ptr<ChatMessage>;

struct PanelParts {
    TempDir folder;
    SecureLoopback loopback;
    WordTokenCounter tokens;
};

class PanelWidthsTest : public ::testing::Test, protected PanelParts, protected ConversationDesk {
protected:
    // The desk's engine counts with these, not with its harness's own.
    using PanelParts::tokens;

    static constexpr int panelHeight = 760;
    // The reply the reader looks at, in the middle of the conversation.
    static constexpr std::size_t readRow = 11;

    PanelWidthsTest()
        : ConversationDesk({.folder = folder.path(),
                            .host = loopback.server.hostAndPort(),
                            .session = loopback.session,
                            .tokens = tokens}) {
        EXPECT_TRUE(succeeded(defaultAssistantSaved));
        tokens.ready = true;
    }
    // The page goes before the panel that holds it.
    ~PanelWidthsTest() override { close(); }

    // The panel as the program makes it, with the conversation pages in it.
    void openPanel() {
        build();
        panel.setPage(window);
        panel.resize(HomeWindow::defaultSize);
        panel.handlePanelRequest(PanelRequest::show);
        ASSERT_TRUE(waitForPage());
    }

    // Questions and replies in turn; each reply a few paragraphs that wrap
    // into more lines the narrower the panel is, never measured before.
    std::shared_ptr<ChatConversation> conversation() {
        auto made =
            std::make_shared<ChatConversation>(model->library()->assistants().value().at(0));
        for (int i = 0; i < 24; ++i) {
            const bool reply = i % 2 == 1;
            std::string text = "Question " + std::to_string(i);
            if (reply) {
                text.clear();
                for (int p = 0; p < 5; ++p)
                    text += "Reply " + std::to_string(i) + ", paragraph " + std::to_string(p) +
                            ": a sentence long enough to wrap over several lines of a narrow "
                            "panel, and over fewer of a wide one, so that every width gives "
                            "the reply a height of its own.\n\n";
            }
            auto m = std::make_shared<ChatMessage>(
                made->id + "-" + std::to_string(i), std::nullopt, made->id,
                reply ? Chat::Role::assistant : Chat::Role::user, text,
                std::chrono::system_clock::now(), 40, 13, ChatMessage::FileList{}, false);
            m->isLoaded = true;
            made->messages.push_back(std::move(m));
        }
        return made;
    }

    ChatLeftCell* readCell() {
        const auto& cells = page()->listView()->liveCells();
        const auto found = cells.find(readRow);
        if (found == cells.end()) return nullptr;
        ChatLeftCell* reply = static_cast<MessageRowCell*>(found->second)->replyCell();
        return reply && reply->message() == read ? reply : nullptr;
    }

    // The page's width and the height of its content, as the page has them.
    struct PageSize {
        int width = 0;
        double height = 0;
    };
    PageSize pageSize(ChatLeftCell& cell) {
        MarkdownWebView* view = asWebView(cell.markdownView());
        if (!view) return {};
        const QVariantList both = runPageScript(*view->webview()->page(),
                                                QStringLiteral("[window.innerWidth, %1]")
                                                    .arg(QString::fromUtf16(kContentHeightScript)))
                                      .toList();
        if (both.size() != 2) return {};
        return {both[0].toInt(), both[1].toDouble()};
    }

    // The reply's page is laid out at its view's width, the reply's box and
    // row have the height the page has there, and the reader's place holds.
    bool measuredAndInPlace(std::string& why) {
        MessageListView& list = *page()->listView();
        ChatLeftCell* cell = readCell();
        if (!cell) return (why = "the reply has no cell"), false;
        MarkdownView* view = cell->markdownView();
        if (!view || !view->pageLoaded()) return (why = "the reply's page is not ready"), false;
        const PageSize size = pageSize(*cell);
        std::ostringstream out;
        out << "page " << size.width << " wide, " << size.height << " high; view " << view->width()
            << " wide; box " << cell->markdownHeight() << "; row "
            << list.geometry().height(readRow) << " of cell "
            << static_cast<ListCell*>(cell->parentWidget())->measuredHeight() << "; offset "
            << list.offset() << " for row top " << list.geometry().top(readRow);
        why = out.str();
        const auto* row = static_cast<ListCell*>(cell->parentWidget());
        return size.width == view->width() && size.height > 0 &&
               cell->markdownHeight() == std::ceil(size.height) &&
               list.geometry().height(readRow) == row->measuredHeight() &&
               // Rows start at half pixels and the list scrolls by whole
               // ones: rounded at the measure and at the scroll, the place
               // kept may be a pixel and a half off, which no reader sees.
               std::abs(list.offset() - list.geometry().top(readRow)) <= 2;
    }

    // The reply as the screen shows it, where the list shows it: how many
    // pixels stand out from its box (its text), and whether that text is
    // drawn as the page lays it out now: down to the end of the page when
    // the end is in view, and clear of the page's right margin (a picture
    // of a wider page, cut at the view's edge, reaches into it).
    bool drawnOnScreen(const QString& shotName, std::string& why) {
        ChatLeftCell* cell = readCell();
        if (!cell || !cell->markdownView()) return (why = "the reply has no view"), false;
        QWidget* view = cell->markdownView();
        QWidget* viewport = page()->listView()->viewport();
        const QRect inViewport(view->mapTo(viewport, QPoint(0, 0)), view->size());
        QScreen* screen = panel.screen();
        const QRect onScreen(viewport->mapFromGlobal(screen->geometry().topLeft()),
                             screen->geometry().size());
        const QRect shown = inViewport.intersected(viewport->rect()).intersected(onScreen);
        if (shown.height() < 40) return (why = "the reply is out of view"), false;
        const QPoint global = viewport->mapToGlobal(shown.topLeft());
        const QImage shot =
            screen
                ->grabWindow(0, global.x() - screen->geometry().x(),
                             global.y() - screen->geometry().y(), shown.width(), shown.height())
                .toImage();
        saveScreenshot(shot, shotName);
        if (shot.isNull()) return (why = "no picture of the screen"), false;
        const int back = shot.pixelColor(1, 1).lightness();
        constexpr int rightMargin = 6;  // the page pads its text by 0.8em
        int ink = 0;
        int lowest = -1;
        int inMargin = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                if (std::abs(shot.pixelColor(x, y).lightness() - back) <= 60) continue;
                ++ink;
                lowest = y;
                inMargin += x >= inViewport.right() - shown.left() - rightMargin;
            }
        // Where the page's text ends, in the picture's rows; past its
        // bottom when the end is out of view.
        const int textEnd =
            static_cast<int>(cell->markdownHeight()) - (shown.top() - inViewport.top());
        std::ostringstream out;
        out << ink << " pixels of text, the lowest in row " << lowest << " of " << shot.height()
            << " (the text ends at " << textEnd << "), " << inMargin << " in the right margin";
        why = out.str();
        const bool endDrawn = textEnd > shot.height() || lowest >= textEnd - 40;
        return ink > 400 && inMargin == 0 && endDrawn;
    }

    HomeWindow panel{defaults, notifications};
    MessagePtr read;
};

TEST_F(PanelWidthsTest, EveryWidthShowsTheReplyReadMeasuredAndInPlace) {
    ASSERT_NO_FATAL_FAILURE(openPanel());
    const auto shown = conversation();
    read = shown->messages[readRow];
    model->tabs()->addTabItem({.prompt = shown->prompt, .conversation = shown});
    ASSERT_TRUE(waitUntil([&] { return page() && page()->tabItem().conversation == shown; }));
    MessageListView& list = *page()->listView();

    // The reader scrolls to the top of the reply, which is measured there.
    std::string why;
    ASSERT_TRUE(waitUntil(
        [&] {
            const int top = static_cast<int>(std::lround(list.geometry().top(readRow)));
            if (list.offset() != top) list.verticalScrollBar()->setValue(top);
            return measuredAndInPlace(why);
        },
        60000))
        << why;

    const int screenWidth = panel.screen()->geometry().width();
    for (const int width : {432, 680, 1000, 1180, 1400, screenWidth}) {
        SCOPED_TRACE(width);
        // Made wider or narrower by the reader, and kept on the screen.
        panel.resize(width, panelHeight);
        panel.centreOnScreen();
        ASSERT_TRUE(waitUntil([&] { return panel.width() == width; }));
        EXPECT_TRUE(waitUntil([&] { return measuredAndInPlace(why); }, 30000)) << why;
        const QString name = QStringLiteral("panel-width-%1").arg(width);
        EXPECT_TRUE(waitUntil([&] { return drawnOnScreen(name, why); }, 10000)) << why;
    }
}

}  // namespace
}  // namespace morlane::test
