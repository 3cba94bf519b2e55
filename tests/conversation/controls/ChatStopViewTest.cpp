#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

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
