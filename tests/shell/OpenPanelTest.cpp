/*
 * Opens file dialogs through OpenPanel over a small always-on-top window and answers them as a
 * user would. Each completion is appended to a list by the shared callback, so a test can tell a
 * missing answer, a single one and a repeated one apart; a cancelled dialog gives one empty list.
 * The tests therefore wait for the first completion, check the count, and only then look at the
 * URLs. One test also asks the window manager for the stacking order.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QWidget>
#include <fstream>

#include "foundation/LocalizedText.h"
#include "shell/OpenPanel.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/Screenshots.h"

namespace morlane {
namespace {

class OpenPanelTest : public testing::Test {
protected:
    void SetUp() override {
        // The files have to exist, because the dialog's existing-file modes do not accept a name
        // that leads nowhere.
        for (const char* name : {"a.txt", "b.pdf", "c.md", "photo.png"})
            std::ofstream(temp.path() / name) << "x";
        // A stand-in for the floating panel: always on top, no frame.
        panel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        panel.setGeometry(200, 200, 400, 500);
        panel.show();
        ASSERT_TRUE(test::runEventsUntil([&] { return panel.isVisible(); }));
    }

    QString file(const char* name) { return QString::fromStdString((temp.path() / name).string()); }

    // Types the chosen names into the dialog and confirms, as a user would.
    void choose(QFileDialog* dialog, const QStringList& names) {
        // The names typed below are relative, so the dialog must be in this directory first.
        dialog->setDirectory(QString::fromStdString(temp.path().string()));
        // This is the object name inside Qt's own dialog. A native dialog has no such child, and
        // the assertion below would stop the helper.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        QStringList quoted;
        // Qt reads several names from one line as quoted words, here "c.md" "a.txt" "b.pdf". A
        // single name goes in without quotes.
        for (const auto& n : names) quoted << QLatin1Char('"') + n + QLatin1Char('"');
        edit->setText(names.size() == 1 ? names[0] : quoted.join(QLatin1Char(' ')));
        // Called by name through the meta-object, since accept is protected in QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept");
    }

    test::TempDir temp;
    // Declared before the OpenPanel that holds its address, so it is destroyed after it.
    QWidget panel;
    OpenPanel openPanel{&panel};
    std::vector<QList<QUrl>> completions;
    UrlsCompletion record = [this](const QList<QUrl>& urls) { completions.push_back(urls); };
};

TEST_F(OpenPanelTest, ChosenFilesArriveOnceInOrderAndTheMarkLastsUntilThen) {
    openPanel.setShowWindowPanel(true);
    openPanel.show(OpenPanelConfiguation::files(), record);
    // This call comes too early to take effect: the mark stays up until the dialog has answered,
    // and is found lowered at the end of the test.
    openPanel.setShowWindowPanel(false);
    EXPECT_TRUE(openPanel.isShowWindowPanel());  // the dialog has not taken the focus yet
    QFileDialog* dialog = openPanel.currentDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    ASSERT_TRUE(test::runEventsUntil([&] { return dialog->isVisible(); }));
    test::saveScreenshot(*dialog, QStringLiteral("open-panel-files"));
    // The order is deliberately not alphabetical, so a result that had been sorted would fail the
    // comparison.
    choose(dialog, {QStringLiteral("c.md"), QStringLiteral("a.txt"), QStringLiteral("b.pdf")});
    ASSERT_TRUE(test::runEventsUntil([&] { return !completions.empty(); }));
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0],
              (QList<QUrl>{QUrl::fromLocalFile(file("c.md")), QUrl::fromLocalFile(file("a.txt")),
                           QUrl::fromLocalFile(file("b.pdf"))}));
    EXPECT_FALSE(openPanel.isShowWindowPanel());
}

// The dialog is dismissed twice, by reject and then by close, and the two together may produce
// only one completion.
TEST_F(OpenPanelTest, CancelGivesNothingOnce) {
    openPanel.show(OpenPanelConfiguation::files(), record);
    QFileDialog* dialog = openPanel.currentDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    dialog->close();
    ASSERT_TRUE(test::runEventsUntil([&] { return !completions.empty(); }));
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_TRUE(completions[0].isEmpty());
    EXPECT_FALSE(openPanel.isShowWindowPanel());
}

TEST_F(OpenPanelTest, TheImagePanelTakesOneImage) {
    openPanel.show(OpenPanelConfiguation::image(), record);
    QFileDialog* dialog = openPanel.currentDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    // One filter and no second choice, so the dialog offers no way round the image types.
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    EXPECT_TRUE(dialog->nameFilters()[0].contains(QStringLiteral("*.png")));
    EXPECT_FALSE(dialog->nameFilters()[0].contains(QStringLiteral("*.pdf")));
    choose(dialog, {QStringLiteral("photo.png")});
    ASSERT_TRUE(test::runEventsUntil([&] { return !completions.empty(); }));
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0], QList<QUrl>{QUrl::fromLocalFile(file("photo.png"))});
}

TEST_F(OpenPanelTest, AChoiceOutsideTheLimitIsRefusedAndThePanelStaysOpen) {
    OpenPanelConfiguation limited = OpenPanelConfiguation::files();
    std::filesystem::create_directories(temp.path() / "project");
    // The name begins with the same letters as the permitted directory. A check that compared the
    // paths as plain text would take project-old/x.txt for a file inside project; the comparison
    // has to respect whole path components.
    std::filesystem::create_directories(temp.path() / "project-old");
    std::ofstream(temp.path() / "project-old" / "x.txt") << "x";
    limited.limitURL = (temp.path() / "project").string();
    openPanel.show(limited, record);
    QFileDialog* dialog = openPanel.currentDialog();
    ASSERT_NE(dialog, nullptr);
    choose(dialog, {QStringLiteral("project-old/x.txt")});
    // The refusal is up on the dialog alone, and the choice has come back.
    auto* refusal = dialog->findChild<QMessageBox*>(QStringLiteral("limitRefusal"));
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->windowModality(), Qt::WindowModal);
    EXPECT_EQ(refusal->text().toStdString(),
              LocalizedText::messageMustBeASubfolderOfTheProject.value());
    ASSERT_TRUE(test::runEventsUntil([&] { return refusal->isVisible(); }));
    refusal->accept();
    // Nothing more is to happen: a while for a wrong completion to show.
    test::settleEvents(400);
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QMessageBox*>(), nullptr);  // gone once answered
    // The refusal left the dialog open, so the test closes it itself before the fixture goes away.
    dialog->reject();
}

TEST_F(OpenPanelTest, TheDialogStaysAboveTheAlwaysOnTopPanel) {
    if (!test::onTestDesktop()) GTEST_SKIP() << "needs the test desktop's window manager";
    openPanel.show(OpenPanelConfiguation::files(), record);
    QFileDialog* dialog = openPanel.currentDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(test::runEventsUntil([&] { return dialog->isVisible(); }));
    // Gives a window's place in the list that the window manager publishes on the root window, or
    // -1 if it is not there. For output ending in "# 0x1200007, 0x1400003" the part after the hash
    // is split at the comma, and window 0x1400003 gets 1. Base 16 accepts the 0x prefix.
    const auto stackIndex = [](WId id) {
        const QString out =
            test::runTool(QStringLiteral("xprop"),
                          {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        const auto ids =
            out.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (int i = 0; i < ids.size(); ++i)
            if (ids[i].trimmed().toULongLong(nullptr, 16) == id) return i;
        return -1;
    };
    int panelIndex = -1;
    int dialogIndex = -1;
    // A visible window may not be listed yet, so the property is read again until both appear. The
    // two indexes live outside the lambda because the failure message and the comparison below use
    // them.
    ASSERT_TRUE(test::runEventsUntil([&] {
        panelIndex = stackIndex(panel.winId());
        dialogIndex = stackIndex(dialog->winId());
        return panelIndex >= 0 && dialogIndex >= 0;
    })) << "the window manager lists the panel at "
        << panelIndex << " and the dialog at " << dialogIndex;
    EXPECT_GT(dialogIndex, panelIndex);  // later in the list is higher up
    dialog->reject();
    // Lets the dialog finish closing before its parent panel is destroyed.
    test::settleEvents(100);
}

}  // namespace
}  // namespace morlane
