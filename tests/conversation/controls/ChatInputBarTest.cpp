#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "conversation/ChatInputBar.h"
#include "conversation/ChatStopView.h"
#include "conversation/FilePicking.h"
#include "conversation/PlaceholderTextView.h"
#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"
#include "ui-kit/Contrast.h"
#include "ui-kit/NamedColors.h"

namespace morlane {
namespace {

// Records how the bar uses the open panel and answers with given files.
class FakeOpenPanel : public OpenPanelPresenting {
public:
    void show(const OpenPanelConfiguation& configuration, UrlsCompletion completion) override {
        shownWhileMarked = showing;
        shown.push_back(configuration);
        pending = std::move(completion);
    }
    void setShowWindowPanel(bool value) override { showing = value; }

    bool showing = false;
    bool shownWhileMarked = false;
    std::vector<OpenPanelConfiguation> shown;
    UrlsCompletion pending;
};

class FakeScreenshot : public ScreenshotTaking {
public:
    void takeScreenshot(UrlsCompletion completion) override { pending = std::move(completion); }
    UrlsCompletion pending;
};

class ChatInputBarTest : public testing::Test {
protected:
    ChatInputBarTest() : bar(&openPanel, &screenshot) {
        bar.onSend = [this](const QString& text) { sent.push_back(text); };
        bar.onChooseFiles = [this](const QList<QUrl>& urls) { files = urls; };
        bar.onChoosePhotos = [this](const QList<QUrl>& urls) { photos = urls; };
        bar.resize(420, 60);
        bar.show();
    }

    PlaceholderTextView& field() { return *bar.textView(); }

    FakeOpenPanel openPanel;
    FakeScreenshot screenshot;
    ChatInputBar bar;
    std::vector<QString> sent;
    QList<QUrl> files;
    QList<QUrl> photos;
};

struct ReturnCase {
    const char* name;
    QString typed;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool readOnly;
    bool composing;
    std::optional<QString> sent;  // what reaches onSend
    std::function<bool(const QString&)> fieldAfter;
};

TEST_F(ChatInputBarTest, ReturnSendsAndTheOtherReturnsDoNot) {
    auto is = [](QString expected) {
        return [expected](const QString& t) { return t == expected; };
    };
    const ReturnCase cases[] = {
        {"Return", QStringLiteral("hello"), Qt::Key_Return, Qt::NoModifier, false, false,
         QStringLiteral("hello"), is({})},
        {"keypad Enter", QStringLiteral("hello"), Qt::Key_Enter, Qt::KeypadModifier, false, false,
         QStringLiteral("hello"), is({})},
        {"Shift+Return", QStringLiteral("hello"), Qt::Key_Return, Qt::ShiftModifier, false, false,
         std::nullopt, is(QStringLiteral("hello\n"))},
        // The field's own behaviour, which inserts nothing.
        {"Alt+Return", QStringLiteral("hello"), Qt::Key_Return, Qt::AltModifier, false, false,
         std::nullopt, is(QStringLiteral("hello"))},
        {"empty", QString(), Qt::Key_Return, Qt::NoModifier, false, false, std::nullopt, is({})},
        {"blanks", QStringLiteral("   "), Qt::Key_Return, Qt::NoModifier, false, false,
         QStringLiteral("   "), is({})},
        {"line breaks only", QStringLiteral("\n\n"), Qt::Key_Return, Qt::NoModifier, false, false,
         QStringLiteral("\n\n"), is({})},
        {"read-only", QStringLiteral("hello"), Qt::Key_Return, Qt::NoModifier, true, false,
         std::nullopt, is(QStringLiteral("hello"))},
        {"composing", QStringLiteral("hello"), Qt::Key_Return, Qt::NoModifier, false, true,
         std::nullopt,
         [](const QString& t) {
             return t.startsWith(QStringLiteral("hello")) && !t.contains(QLatin1Char('\n'));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        field().setReadOnly(false);
        field().setPlainText(c.typed);
        field().moveCursor(QTextCursor::End);
        field().setReadOnly(c.readOnly);
        if (c.composing) {
            QInputMethodEvent preedit(QStringLiteral("ni"), {});
            QCoreApplication::sendEvent(&field(), &preedit);
        }
        QTest::keyClick(&field(), c.key, c.modifiers);
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], *c.sent);
        } else {
            EXPECT_TRUE(sent.empty());
        }
        EXPECT_TRUE(c.fieldAfter(field().toPlainText())) << field().toPlainText().toStdString();
        if (c.composing) {
            QInputMethodEvent commit;
            QCoreApplication::sendEvent(&field(), &commit);
        }
    }
}

TEST_F(ChatInputBarTest, TheFieldIsClearedBeforeThePageSeesTheText) {
    QString fieldWhenSent = QStringLiteral("not called");
    int heightWhenSent = 0;
    bar.onSend = [&](const QString&) {
        fieldWhenSent = field().toPlainText();
        heightWhenSent = bar.inputHeight();
    };
    QStringList lines;
    for (int i = 0; i < 10; ++i) lines << QStringLiteral("line %1").arg(i);
    field().setPlainText(lines.join(QLatin1Char('\n')));
    QTest::keyClick(&field(), Qt::Key_Return);
    EXPECT_EQ(fieldWhenSent, QString());
    EXPECT_EQ(heightWhenSent, ChatInputBar::minH);
}

TEST_F(ChatInputBarTest, TheFieldGrowsWithItsTextBetweenTheTwoHeights) {
    EXPECT_EQ(bar.inputHeight(), ChatInputBar::minH);
    QStringList lines;
    for (int i = 0; i < 30; ++i) lines << QStringLiteral("pasted line %1").arg(i);
    field().insertPlainText(lines.join(QLatin1Char('\n')));
    EXPECT_EQ(bar.inputHeight(), ChatInputBar::maxH);
    test::saveScreenshot(bar, QStringLiteral("input-bar-full"));
    field().selectAll();
    QTest::keyClick(&field(), Qt::Key_Delete);
    EXPECT_EQ(bar.inputHeight(), ChatInputBar::minH);
    field().insertPlainText(QStringLiteral("one\ntwo\nthree"));
    EXPECT_GT(bar.inputHeight(), ChatInputBar::minH);
    EXPECT_LT(bar.inputHeight(), ChatInputBar::maxH);
}

TEST_F(ChatInputBarTest, ButtonsFollowThePagesApiKind) {
    struct Row {
        const char* name;
        std::optional<ChatAPI> api;
        bool photo, screenshot, file;
    };
    const Row rows[] = {
        {"chat page", ChatAPI::chat, true, true, false},
        {"assistants page", ChatAPI::assistant, false, false, true},
        {"no page yet", std::nullopt, true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        bar.tabItem.reset();
        if (row.api) {
            PageBarItem item;
            item.prompt.api = *row.api;
            bar.tabItem = item;
        }
        bar.updateButtons();
        EXPECT_EQ(bar.findChild<QToolButton*>(QStringLiteral("photoButton"))->isVisible(),
                  row.photo);
        EXPECT_EQ(bar.findChild<QToolButton*>(QStringLiteral("screenshotButton"))->isVisible(),
                  row.screenshot);
        EXPECT_EQ(bar.findChild<QToolButton*>(QStringLiteral("fileButton"))->isVisible(), row.file);
    }
    field().setPlainText(QString());
    {
        test::ScopedApplicationPalette light(test::lightPalette());
        QCoreApplication::processEvents();
        test::saveScreenshot(bar, QStringLiteral("input-bar-chat-light"));
    }
    {
        test::ScopedApplicationPalette dark(test::darkPalette());
        QCoreApplication::processEvents();
        test::saveScreenshot(bar, QStringLiteral("input-bar-chat-dark"));
    }
}

// The ink of a grabbed field: the bounds of the pixels that differ from
// its base, and the strongest contrast among them.
struct Ink {
    QRect bounds;
    double contrast = 1;
};

Ink inkOf(QWidget& widget, const QColor& base) {
    const QImage image = widget.grab().toImage();
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double c = contrastRatio(image.pixelColor(x, y), base);
            if (c < 1.2) continue;
            ink.bounds |= QRect(x, y, 1, 1);
            ink.contrast = std::max(ink.contrast, c);
        }
    return ink;
}

// A dark palette made by hand: text and field set, the placeholder left as
// the light default has it.
QPalette darkWithoutPlaceholder() {
    QPalette palette = test::lightPalette();
    palette.setColor(QPalette::Window, QColor(0x1c, 0x1c, 0x1e));
    palette.setColor(QPalette::Base, QColor(0x1f, 0x1f, 0x22));
    palette.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    palette.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    return palette;
}

TEST_F(ChatInputBarTest, ThePlaceholderReadsInEveryPaletteWhereTheTextWillStand) {
    struct Row {
        const char* name;
        QPalette palette;
    };
    const Row rows[] = {
        {"light", test::lightPalette()},
        {"dark", test::darkPalette()},
        {"dark without its own placeholder colour", darkWithoutPlaceholder()},
    };
    PlaceholderTextView& text = field();
    text.setCursorWidth(0);  // the caret is not the text
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::ScopedApplicationPalette palette(row.palette);
        QCoreApplication::processEvents();
        const QColor base = row.palette.color(QPalette::Base);
        text.setPlainText(QString());
        const Ink hint = inkOf(*text.viewport(), base);
        EXPECT_GE(hint.contrast, kHintContrast);
        // Quieter than what the user types.
        text.setPlainText(text.placeholder());
        const Ink typed = inkOf(*text.viewport(), base);
        EXPECT_GT(typed.contrast, hint.contrast);
        EXPECT_NEAR(hint.bounds.left(), typed.bounds.left(), 1);
        EXPECT_NEAR(hint.bounds.top(), typed.bounds.top(), 1);
    }
    text.setPlainText(QString());
    text.setCursorWidth(1);
    test::ScopedApplicationPalette palette(darkWithoutPlaceholder());
    QCoreApplication::processEvents();
    test::saveScreenshot(bar, QStringLiteral("input-bar-hand-made-dark"));
}

TEST_F(ChatInputBarTest, ButtonsAskTheSharedPanelsAndHandOverWhatWasChosen) {
    PageBarItem assistants;
    assistants.prompt.api = ChatAPI::assistant;
    bar.tabItem = assistants;
    bar.updateButtons();
    QTest::mouseClick(bar.findChild<QToolButton*>(QStringLiteral("fileButton")), Qt::LeftButton);
    ASSERT_EQ(openPanel.shown.size(), 1u);
    EXPECT_TRUE(openPanel.shownWhileMarked);
    EXPECT_FALSE(openPanel.showing);  // cleared as soon as show returned
    EXPECT_TRUE(openPanel.shown[0].allowsMultipleSelection);
    const QList<QUrl> chosen{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")),
                             QUrl::fromLocalFile(QStringLiteral("/tmp/b.pdf"))};
    openPanel.pending(chosen);
    EXPECT_EQ(files, chosen);

    bar.tabItem.reset();
    bar.updateButtons();
    QTest::mouseClick(bar.findChild<QToolButton*>(QStringLiteral("photoButton")), Qt::LeftButton);
    ASSERT_EQ(openPanel.shown.size(), 2u);
    EXPECT_FALSE(openPanel.shown[1].allowsMultipleSelection);
    EXPECT_EQ(openPanel.shown[1].allowedContentTypes, std::vector<std::string>{"image/*"});
    const QList<QUrl> image{QUrl::fromLocalFile(QStringLiteral("/tmp/c.png"))};
    openPanel.pending(image);
    EXPECT_EQ(photos, image);

    QTest::mouseClick(bar.findChild<QToolButton*>(QStringLiteral("screenshotButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(screenshot.pending);
    const QList<QUrl> shots{QUrl::fromLocalFile(QStringLiteral("/tmp/Screen Shot.png"))};
    screenshot.pending(shots);
    EXPECT_EQ(photos, shots);
}

TEST(ChatInputBarLifetime, AChoiceArrivingAfterTheBarIsGoneIsDropped) {
    FakeOpenPanel openPanel;
    FakeScreenshot screenshot;
    bool called = false;
    {
        ChatInputBar bar(&openPanel, &screenshot);
        bar.onChoosePhotos = [&](const QList<QUrl>&) { called = true; };
        bar.show();
        QTest::mouseClick(bar.findChild<QToolButton*>(QStringLiteral("photoButton")),
                          Qt::LeftButton);
    }
    ASSERT_TRUE(openPanel.pending);
    openPanel.pending({QUrl::fromLocalFile(QStringLiteral("/tmp/late.png"))});
    EXPECT_FALSE(called);
}

// The page's controls in one active window: the stop control above the
// input bar, as the page stacks them.
class ChatControlsKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        stop = new ChatStopView(&window);
        layout->addWidget(stop);
        bar = new ChatInputBar(&openPanel, &screenshot, &window);
        layout->addWidget(bar);
        window.resize(420, 140);
        window.show();
        stop->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    FakeOpenPanel openPanel;
    FakeScreenshot screenshot;
    QWidget window;
    ChatStopView* stop = nullptr;
    ChatInputBar* bar = nullptr;
};

// The page's road without a mouse: from the text, Tab reaches the attach
// and screenshot buttons and the stop control, then the text again; the
// button with the focus shows the mark in the named blue, and only it.
TEST_F(ChatControlsKeyboard, TabReachesEveryButtonAndMarksTheOneWithTheFocus) {
    bar->textView()->setFocus();
    ASSERT_TRUE(bar->textView()->hasFocus());

    const QString text = bar->textView()->objectName();
    const QStringList expected{QStringLiteral("photoButton"), QStringLiteral("screenshotButton"),
                               QStringLiteral("stateButton"), text};
    QStringList reached;
    QWidget* previous = nullptr;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        reached << focused->objectName();
        if (previous) {
            if (auto* mark = previous->findChild<QWidget*>(QStringLiteral("focusMark")))
                EXPECT_FALSE(mark->isVisible())
                    << "the mark stays on " << qPrintable(previous->objectName());
        }
        previous = focused;
        auto* button = qobject_cast<QAbstractButton*>(focused);
        if (!button) continue;
        auto* mark = button->findChild<QWidget*>(QStringLiteral("focusMark"));
        ASSERT_NE(mark, nullptr) << qPrintable(button->objectName());
        EXPECT_TRUE(mark->isVisible()) << qPrintable(button->objectName());
        const QImage shot = window.grab().toImage();
        const QPoint topEdge = button->mapTo(&window, QPoint(button->width() / 2, 1));
        EXPECT_EQ(QColor(shot.pixel(topEdge)).name(), NamedColors::blue().color().name())
            << qPrintable(button->objectName());
        test::saveScreenshot(window, QStringLiteral("controls-focus-%1").arg(button->objectName()));
    }
    EXPECT_EQ(reached, expected);
}

// Picking a conversation from the history by keyboard hands the field the
// keyboard; a person types on at once, and keys already on their way must
// land in the field, not in the button that had the focus before.
TEST_F(ChatControlsKeyboard, KeysTypedRightAfterTheFieldIsCalledForLandInIt) {
    stop->stateButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(stop->stateButton()->hasFocus());

    bar->focusTextView();
    // The window system's next key goes to whatever has the focus now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::NoModifier);
    EXPECT_EQ(bar->textView()->toPlainText(), QStringLiteral("w"));
}

// The panel put away before the field was handed the keyboard (the hot key
// pressed twice in quick succession as it opens): the field is still what
// gets the keyboard when the window is called up again, not the control
// that had it before nor whatever comes first in the window's tab order.
TEST_F(ChatControlsKeyboard, TheFieldCalledForInAHiddenWindowGetsTheKeyboardWhenItComesBack) {
    stop->stateButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(stop->stateButton()->hasFocus());
    window.hide();

    bar->focusTextView();
    QCoreApplication::processEvents();
    // What a window's activation hands the keyboard to.
    EXPECT_EQ(window.focusWidget(), bar->textView())
        << "it goes to "
        << qPrintable(window.focusWidget() ? window.focusWidget()->objectName()
                                           : QStringLiteral("nothing"));
}

}  // namespace
}  // namespace morlane
