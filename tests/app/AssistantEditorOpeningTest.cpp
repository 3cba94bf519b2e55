/*
 * Runs a whole Application inside the test's process, pumps events until its startup steps list
 * "cloud", then asks twice for the assistant editor. The editor is found among Qt's top-level
 * widgets, and the checks read its parent, modality, selection and button text from there.
 */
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
#include "tests/app/AppHome.h"

namespace morlane {
namespace {

// The application in this process, as a new user, asked for the assistant
// editor the way the chat page's "New" item asks.
class AssistantEditorOpeningTest : public test::AppHome {
protected:
    // An editor with a parent widget is still listed, since Qt counts windows here and not
    // parentless widgets. Hidden ones are left out.
    static std::vector<ChatPromptViewController*> editors() {
        std::vector<ChatPromptViewController*> found;
        for (auto* widget : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<ChatPromptViewController*>(widget))
                if (editor->isVisible()) found.push_back(editor);
        return found;
    }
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
    // No exec() runs in this test, so the launch advances only while events are pumped here, up to
    // 20 ms a round. The step list is read afresh each time.
    while (!launched() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    application.openAssistantEditor();
    application.openAssistantEditor();
    QCoreApplication::processEvents();

    const auto open = editors();
    ASSERT_EQ(open.size(), 1u) << "asking again brings the same editor forward";
    EXPECT_EQ(open[0]->parentWidget(), application.panel());
    EXPECT_EQ(open[0]->windowModality(), Qt::WindowModal);
    // No selected assistant together with the "Add" label is what tells create mode from editing.
    EXPECT_FALSE(open[0]->promptView()->selectAssistant().has_value());
    EXPECT_EQ(open[0]->promptView()->doneButton()->text(), QStringLiteral("Add"));
}

}  // namespace
}  // namespace morlane
