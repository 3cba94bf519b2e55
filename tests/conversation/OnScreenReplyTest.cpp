#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "conversation/markdown/ContentWebView.h"
#include "conversation/markdown/PlainMarkdownView.h"
#include "conversation/markdown/ReplyColors.h"
#include "engine/ChatError.h"
#include "platform/qt/QtScheduler.h"
#include "tests/conversation/CellTestSupport.h"
#include "tests/conversation/ReplyViewHarness.h"
#include "tests/support/qt/DesktopTools.h"
#include "tests/support/qt/Screenshots.h"
#include "ui-kit/Contrast.h"
#include "ui-kit/NamedColors.h"
#include "ui-kit/toast/AlertToastView.h"
#include "ui-kit/toast/Toast.h"
#include "ui-kit/toast/ToastHostingView.h"

// What the screen shows of replies, read back from the screen itself: a
// widget's own grab draws a web view's page as the page asks to be drawn,
// not as the engine puts it on screen. These run on the quiet display, one
// at a time, so no other test's window lies over theirs.
namespace morlane::test {
namespace {

const std::string kReply =
    "Plain words in a paragraph, long enough to fill a line or two of the reply "
    "and to be read from the screen.\n\nA second paragraph follows the first one.";

bool near(const QColor& a, const QColor& b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The part of the screen a widget covers, as the screen shows it (other
// windows over it included).
QImage onScreen(const QWidget& widget, QRect part = {}) {
    if (part.isNull()) part = widget.rect();
    const QPoint at = widget.mapToGlobal(part.topLeft());
    return widget.screen()
        ->grabWindow(0, at.x(), at.y(), part.width(), part.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The strongest contrast of any pixel against `background`: the text's own
// colour, where a glyph's stem is drawn in full.
double strongestContrast(const QImage& image, const QColor& background) {
    double strongest = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, contrastRatio(image.pixelColor(x, y), background));
    return strongest;
}

ColorScheme schemeOf(bool dark) {
    return dark ? ColorScheme::dark : ColorScheme::light;
}

// Waits until the view's top left corner shows the reply box's colour in
// `scheme`, then checks the text on it.
void expectReplyColours(QWidget& view, bool dark, const QString& name) {
    SCOPED_TRACE(name.toStdString());
    const QColor box = NamedColors::whiteGray500().color(schemeOf(dark));
    const QRect corner(2, 2, 1, 1);
    EXPECT_TRUE(waitUntil([&] { return near(onScreen(view, corner).pixelColor(0, 0), box); }))
        << "the screen shows " << onScreen(view, corner).pixelColor(0, 0).name().toStdString()
        << " where the box's " << box.name().toStdString() << " belongs";
    settleEvents();
    // The box can show before its text does on a busy machine: the text is
    // waited for, and must read at 4.5:1 or better once drawn.
    QImage shown;
    double contrast = 1;
    EXPECT_TRUE(waitUntil([&] {
        shown = onScreen(view);
        contrast = strongestContrast(shown, box);
        return contrast >= 4.5;
    })) << "the strongest contrast on the box is "
        << contrast;
    saveScreenshot(shown, name);
    // Still so once the page has settled.
    EXPECT_TRUE(near(shown.pixelColor(corner.topLeft()), box))
        << shown.pixelColor(corner.topLeft()).name().toStdString();
}

// Paints the window around the reply in a gray neither scheme's box has,
// without touching the palette the reply takes its scheme from: a reply
// that shows what lies behind it cannot pass for one in the box's colour.
class GrayBackdrop final : public QObject {
public:
    explicit GrayBackdrop(QWidget& window) {
        window.setAutoFillBackground(false);
        window.installEventFilter(this);
        window.update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* window = static_cast<QWidget*>(watched);
            QPainter(window).fillRect(window->rect(), QColor(0x80, 0x80, 0x80));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

class OnScreenReplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.waitReady());
        ASSERT_TRUE(h.render(kReply));
    }

    SchemePalette palette{false};
    ReplyViewHarness h{520};
    GrayBackdrop backdrop{h.window};
};

// The desktop switching between light and dark while a reply is shown.
TEST_F(OnScreenReplyTest, AReplyTakesTheBoxColourAndReadableTextAndFollowsThePalette) {
    expectReplyColours(*h.view, false, QStringLiteral("on-screen-reply-light"));
    QApplication::setPalette(schemeDarkPalette());
    expectReplyColours(*h.view, true, QStringLiteral("on-screen-reply-dark"));
    QApplication::setPalette(QApplication::style()->standardPalette());
    expectReplyColours(*h.view, false, QStringLiteral("on-screen-reply-light-again"));
}

// What replies look like without the web engine.
TEST_F(OnScreenReplyTest, ThePlainReplyViewTakesTheSameColours) {
    PlainMarkdownView plain(&h.window);
    plain.setContent(kReply);
    h.window.layout()->addWidget(&plain);
    plain.setFixedHeight(120);
    plain.show();
    expectReplyColours(plain, false, QStringLiteral("on-screen-plain-reply-light"));
    QApplication::setPalette(schemeDarkPalette());
    expectReplyColours(plain, true, QStringLiteral("on-screen-plain-reply-dark"));
    plain.setParent(nullptr);
}

// The conversation list's viewport is of the base colour, and a label with
// no colour roles of its own takes that one: a reply's plain text there was
// drawn on the desktop's white, not on the reply box, while the web page
// was starting.
TEST(ReplyPlainTextTest, TakesTheBoxColoursInsideTheConversationList) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        SchemePalette palette(dark);
        ReplyViewHarness h;
        h.window.setBackgroundRole(QPalette::Base);
        // Its page has not started yet: the web view's plain text stands in.
        ASSERT_FALSE(h.view->pageLoaded());
        h.view->setContent(kReply);
        PlainMarkdownView plain(&h.window);
        plain.setContent(kReply);
        h.window.layout()->addWidget(&plain);
        plain.setFixedHeight(120);
        plain.show();
        const ReplyColors colors = ReplyColors::of(schemeOf(dark), QApplication::palette());
        for (QLabel* label : {h.view->plainText(), plain.label()}) {
            SCOPED_TRACE(label == plain.label() ? "plain view" : "web view's stand-in");
            ASSERT_TRUE(label->isVisible());
            const QImage drawn = label->grab().toImage();
            EXPECT_TRUE(near(drawn.pixelColor(2, 2), colors.background))
                << drawn.pixelColor(2, 2).name().toStdString() << " where the box's "
                << colors.background.name().toStdString() << " belongs";
            EXPECT_GE(strongestContrast(drawn, colors.background), 4.5);
        }
        plain.setParent(nullptr);
    }
}

// An error toast over a reply: its card, not the reply, shows on screen
// where the toast is, and the window under it keeps the focus.
TEST_F(OnScreenReplyTest, AToastShowsOverTheReplyAndFollowsItsWindow) {
    std::string dense;
    for (int i = 0; i < 40; ++i)
        dense += "Words under the toast, line " + std::to_string(i) + ".\n\n";
    ASSERT_TRUE(h.render(dense));
    h.window.resize(520, 400);
    h.window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &h.window; }));
    settledGrab(h.window);

    QtScheduler scheduler;
    Toast toast(scheduler, toastWording);
    toast.show(ToastKind::error, &h.window, "The server answered with HTTP status 502.",
               std::nullopt, 60);
    ASSERT_TRUE(waitUntil([&] {
        const auto views = toast.toastViews();
        return views.size() == 1 && views[0]->toastView() && !views[0]->isTransitioning();
    }));
    ToastHostingView* hosting = toast.toastViews().at(0);
    AlertToastView* card = hosting->toastView();
    const QRect cardRect = card->toastLayout().card;
    // The card's inside, clear of its rounded corners.
    const QRect inside = cardRect.adjusted(12, 6, -12, -6);
    const QColor fill = NamedColors::systemWhite().color(ColorScheme::light);
    const auto cardShare = [&] {
        const QImage shown = onScreen(*card, inside);
        int filled = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) filled += near(shown.pixelColor(x, y), fill);
        return static_cast<double>(filled) / (shown.width() * shown.height());
    };
    // The title's letters take a part of the card; the reply's lines would
    // take its whole.
    EXPECT_TRUE(waitUntil([&] { return cardShare() > 0.6; }, 5000)) << cardShare();
    const QImage title = onScreen(*card, card->toastLayout().title);
    EXPECT_GE(strongestContrast(title, fill), 4.5) << "the title is drawn on the card";
    saveScreenshot(onScreen(h.window), QStringLiteral("on-screen-toast-over-reply"));
    EXPECT_EQ(QApplication::activeWindow(), &h.window) << "the toast took the focus";
    // Kept out of the task bar and the window switcher, as a tool window of
    // the panel.
    const QString properties =
        runTool(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(hosting->winId()),
                 QStringLiteral("WM_HINTS"), QStringLiteral("_NET_WM_WINDOW_TYPE"),
                 QStringLiteral("_NET_WM_STATE"), QStringLiteral("WM_TRANSIENT_FOR")});
    EXPECT_TRUE(properties.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")))
        << properties.toStdString();
    EXPECT_TRUE(properties.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")));
    EXPECT_TRUE(properties.contains(QStringLiteral("WM_TRANSIENT_FOR")));
    EXPECT_TRUE(properties.contains(QStringLiteral("Client accepts input or input focus: False")));

    // It goes where its window goes, and hides with it.
    const QPoint moved = h.window.pos() + QPoint(60, 40);
    h.window.move(moved);
    EXPECT_TRUE(waitUntil([&] {
        return hosting->geometry() == QRect(h.window.mapToGlobal(QPoint(0, 0)), h.window.size());
    }));
    EXPECT_TRUE(waitUntil([&] { return cardShare() > 0.6; }, 5000)) << cardShare();
    h.window.hide();
    EXPECT_FALSE(hosting->isVisible());
    h.window.show();
    EXPECT_TRUE(waitUntil([&] { return hosting->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] {
        return runTool(QStringLiteral("xprop"),
                       {QStringLiteral("-id"), QString::number(hosting->winId()),
                        QStringLiteral("_NET_WM_STATE")})
            .contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"));
    })) << "shown again, still out of the task bar";
    toast.dismiss();
}

}  // namespace
}  // namespace morlane::test
