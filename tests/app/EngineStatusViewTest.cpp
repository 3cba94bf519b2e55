/*
 * Exercises the view that names the back end and model in use, reading its labels by object name.
 * The fixture's store builds the view model on demand, so a test creates the view, subscribes, and
 * lets the event loop run before reading a label. Further tests cover the name mappings and
 * capture the view under a light and a dark palette.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "app/EngineStatusView.h"
#include "engine/ChatViewModel.h"
#include "engine/Notifications.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"

namespace morlane {
namespace {

// Several passes, because handling one event may post another that a single pass would leave
// queued.
void runPendingEvents() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

class EngineStatusViewTest : public test::EngineFixture {
protected:
    // Starting the engine inside the factory delays it until the store asks for a model, which
    // lets a test observe the moment before.
    AppStore store{[this] {
        start();
        return model;
    }};

    // The name must be the object name of a QLabel below the view, since the lookup's result is
    // used directly.
    QString shown(EngineStatusView& view, const char* name) {
        return view.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
};

TEST_F(EngineStatusViewTest, ShowsTheBackEndAndModelAndFollowsThem) {
    EngineStatusView view(store);
    EXPECT_EQ(model, nullptr) << "the view model is made by the first subscribe";
    view.subscribe();
    ASSERT_NE(model, nullptr);
    runPendingEvents();
    EXPECT_EQ(shown(view, "backEnd"), QStringLiteral("Built-in server"));
    EXPECT_EQ(shown(view, "model"), QStringLiteral("GPT3.5"));

    // The key pane's way: a new back end in the keychain, then the
    // notification; the view follows a turn later.
    secrets.setText("AiSource_v2", "openai");
    secrets.setText("OpenAIKey", "sk-test");
    notifications.post(Notifications::accountSettingChanges);
    // Still the old name: posting must not change the label by itself, which shows that the update
    // waits for the event loop.
    EXPECT_EQ(shown(view, "backEnd"), QStringLiteral("Built-in server"));
    runPendingEvents();
    EXPECT_EQ(shown(view, "backEnd"), QStringLiteral("OpenAI"));
}

TEST_F(EngineStatusViewTest, NamesForBackEndsAndModels) {
    EXPECT_EQ(EngineStatusView::backEndName("azure"), QStringLiteral("Azure OpenAI"));
    EXPECT_EQ(EngineStatusView::backEndName("something else"), QStringLiteral("something else"));
    EXPECT_EQ(EngineStatusView::modelName(std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(EngineStatusView::modelName(std::string("gpt-4")), QStringLiteral("GPT4"));
    EXPECT_EQ(EngineStatusView::modelName(std::string("my-own-model")),
              QStringLiteral("my-own-model"));
}

TEST_F(EngineStatusViewTest, TheWindowInBothSchemes) {
    for (bool darkScheme : {false, true}) {
        // Declared before the view, so the view is built under this palette and destroyed before
        // the palette's scope ends.
        test::ScopedApplicationPalette palette(darkScheme ? test::darkPalette()
                                                          : test::lightPalette());
        EngineStatusView view(store);
        view.subscribe();
        runPendingEvents();
        test::saveScreenshot(view, darkScheme ? QStringLiteral("start-window-dark")
                                              : QStringLiteral("start-window-light"));
        for (auto* child : view.findChildren<QWidget*>())
            EXPECT_FALSE(child->objectName().isEmpty()) << child->metaObject()->className();
    }
}

}  // namespace
}  // namespace morlane
