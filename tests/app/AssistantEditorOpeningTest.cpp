#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <algorithm>
#include <filesystem>

#include "app/Application.h"
#include "library/ChatPromptView.h"
#include "library/ChatPromptViewController.h"
#include "shell/HomeWindow.h"
#include "shell/SingleInstance.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

// The application in this process, as a new user, asked for the assistant
// editor the way the chat page's "New" item asks.
class AssistantEditorOpeningTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code error;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
        ASSERT_FALSE(error);
        std::filesystem::create_directories(self.parent_path() / "resources");
        std::filesystem::copy(MORLANE_APP_RESOURCES, self.parent_path() / "resources",
                              std::filesystem::copy_options::overwrite_existing |
                                  std::filesystem::copy_options::recursive);
    }

    std::string at(const char* name) const { return (home.path() / name).string(); }

    static std::vector<ChatPromptViewController*> editors() {
        std::vector<ChatPromptViewController*> found;
        for (auto* widget : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<ChatPromptViewController*>(widget))
                if (editor->isVisible()) found.push_back(editor);
        return found;
    }

    test::TempDir home;
    test::ScopedEnv homeVariable{"HOME", at("home")};
    test::ScopedEnv config{"XDG_CONFIG_HOME", at("config")};
    test::ScopedEnv data{"XDG_DATA_HOME", at("data")};
    test::ScopedEnv cache{"XDG_CACHE_HOME", at("cache")};
    test::ScopedEnv state{"XDG_STATE_HOME", at("state")};
};

TEST_F(AssistantEditorOpeningTest, OneWindowModalEditorOpensOverThePanelInCreateMode) {
    SingleInstance instance(QString::fromStdString(at("runtime")));
    ASSERT_TRUE(instance.claim());
    Application application(instance);
    application.start();
    QDeadlineTimer bound(60000);
    const auto launched = [&] {
        const auto& steps = application.startupSteps();
        return std::find(steps.begin(), steps.end(), "cloud") != steps.end();
    };
    while (!launched() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    application.openAssistantEditor();
    application.openAssistantEditor();
    QCoreApplication::processEvents();

    const auto open = editors();
    ASSERT_EQ(open.size(), 1u) << "asking again brings the same editor forward";
    EXPECT_EQ(open[0]->parentWidget(), application.panel());
    EXPECT_EQ(open[0]->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(open[0]->promptView()->selectAssistant().has_value());
    EXPECT_EQ(open[0]->promptView()->doneButton()->text(), QStringLiteral("Add"));
}

}  // namespace
}  // namespace morlane
