#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "conversation/ChatStopView.h"
#include "tests/support/qt/Screenshots.h"

namespace morlane {
namespace {

TEST(ChatStopView, StartsHiddenOfferingToRegenerate) {
    ChatStopView view;
    EXPECT_TRUE(view.isHidden());
    EXPECT_EQ(view.state, ChatState::regenerate);
    EXPECT_EQ(view.stateButton()->text(), QStringLiteral("Regenerate"));
    EXPECT_EQ(view.stateButton()->property("symbol").toString(), QStringLiteral("repeat"));
    EXPECT_FALSE(view.stateButton()->icon().isNull());
}

TEST(ChatStopView, ShowsAndReportsTheStateThePageSet) {
    struct Row {
        ChatState state;
        const char* title;
        const char* symbol;
    };
    const Row rows[] = {{ChatState::stop, "Stop", "stop.circle.fill"},
                        {ChatState::regenerate, "Regenerate", "repeat"}};
    ChatStopView view;
    std::vector<ChatState> pressed;
    view.action = [&](ChatState s) { pressed.push_back(s); };
    view.show();
    for (const auto& row : rows) {
        view.state = row.state;
        view.updateAppearance();
        EXPECT_EQ(view.stateButton()->text(), QString::fromUtf8(row.title));
        EXPECT_EQ(view.stateButton()->property("symbol").toString(), QString::fromUtf8(row.symbol));
        QTest::mouseClick(view.stateButton(), Qt::LeftButton);
        ASSERT_FALSE(pressed.empty());
        EXPECT_EQ(pressed.back(), row.state);
        test::saveScreenshot(view, QStringLiteral("stop-control-") + QString::fromUtf8(row.title));
    }
    EXPECT_EQ(pressed.size(), 2u);
}

// A stop by keyboard leaves the focus on the button while its title changes:
// from the first paint of the new title on, the title and icon stay clear of
// the focus mark drawn inside the button's edge.
TEST(ChatStopView, TheFocusMarkLeavesTheNewTitleAndIconClear) {
    const std::pair<ChatState, ChatState> switches[] = {{ChatState::stop, ChatState::regenerate},
                                                        {ChatState::regenerate, ChatState::stop}};
    for (const auto& [from, to] : switches) {
        ChatStopView view;
        view.state = from;
        view.updateAppearance();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        QPushButton& button = *view.stateButton();
        QTRY_VERIFY(button.width() >= button.sizeHint().width());
        button.setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button.hasFocus());
        // No events between the change and the grabs: what the first paint shows.
        view.state = to;
        view.updateAppearance();
        const QImage marked = button.grab().toImage();
        button.clearFocus();
        const QImage plain = button.grab().toImage();
        ASSERT_EQ(plain.size(), marked.size());
        const QColor ink = button.palette().color(QPalette::ButtonText);
        const auto isInk = [&](QColor c) {
            return std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                       std::abs(c.blue() - ink.blue()) <
                   120;
        };
        int changed = 0;
        int covered = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                if (plain.pixel(x, y) == marked.pixel(x, y)) continue;
                ++changed;
                covered += isInk(plain.pixelColor(x, y));
            }
        EXPECT_GT(changed, 0) << "no focus mark drawn";
        EXPECT_EQ(covered, 0) << "the mark covers " << covered << " pixels of "
                              << qPrintable(button.text());
        test::saveScreenshot(button, QStringLiteral("stop-control-focused-") + button.text());
    }
}

TEST(ChatStopView, SettingTheStateAloneDoesNotRefreshTheButton) {
    ChatStopView view;
    view.state = ChatState::stop;
    EXPECT_EQ(view.stateButton()->text(), QStringLiteral("Regenerate"));
}

TEST(ChatStopView, APressWithoutAnActionDoesNothing) {
    ChatStopView view;
    view.show();
    QTest::mouseClick(view.stateButton(), Qt::LeftButton);
    EXPECT_EQ(view.state, ChatState::regenerate);
}

}  // namespace
}  // namespace morlane
