/*
 * Checks how an answer travels from an alert back to its caller, and how the alert looks. runAlert
 * passes a field to a presenter, and its completion receives a button and an optional suppression
 * value. The answering tests open the real dialog, find it among the application's windows, click
 * or type into it and let the event loop run, except for one that puts a scripted presenter in its
 * place. The other tests build an AlertDialog directly and read its child widgets by object name,
 * check sizes or save pictures.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "foundation/LocalizedText.h"
#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"
#include "ui-kit/AlertDialog.h"

namespace morlane {
namespace {

// The alert the application's presenter has open, if any.
AlertDialog* openAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The list holds hidden windows and other kinds too, so an alert counts as open only while
        // it is visible.
        if (auto* alert = dynamic_cast<AlertDialog*>(widget); alert && alert->isVisible())
            return alert;
    }
    return nullptr;
}

// The button starts as ok, which is also a possible answer, so calls is needed to tell a real ok
// from a completion that never ran.
struct Outcome {
    AlertButton button = AlertButton::ok;
    // Empty when the alert had no suppression box; false when it had one that was left unticked.
    std::optional<bool> suppression;
    int calls = 0;
};

// Runs `field` through the real dialog, lets `act` answer it, and returns
// what the completion was told.
Outcome run(const AlertField& field, const std::function<void(AlertDialog&)>& act) {
    DialogAlertPresenter presenter;
    Outcome outcome;
    // Returns while the dialog is still open. The completion writes to outcome by reference, so
    // the answer has to arrive before this function ends.
    runAlert(presenter, nullptr, field, [&](AlertButton button, std::optional<bool> suppression) {
        outcome.button = button;
        outcome.suppression = suppression;
        ++outcome.calls;
    });
    AlertDialog* alert = openAlert();
    EXPECT_NE(alert, nullptr);
    // EXPECT_NE does not stop the function, and ASSERT_NE cannot be used in one that returns a
    // value, so this keeps act from getting a null alert.
    if (!alert) return outcome;
    act(*alert);
    // Handling one event may post another, so a few rounds run before the alert has to be gone.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(openAlert(), nullptr) << "the alert is still open";
    return outcome;
}

AlertConfiguation three(bool suppression) {
    // The order of the buttons matters to the callers: click(0) means ok, click(1) gotIt and
    // click(2) cancel.
    return {.message = "Replace the key?",
            .informativeText = "The old key is kept nowhere else.",
            .style = AlertStyle::informational,
            .buttons = {AlertButton::ok, AlertButton::gotIt, AlertButton::cancel},
            .showsSuppressionButton = suppression};
}

TEST(Alert, EachWayOfAnsweringGivesItsButtonAndSuppression) {
    struct Row {
        const char* name;
        AlertField field;
        std::function<void(AlertDialog&)> act;
        AlertButton button;
        std::optional<bool> suppression;
    };
    auto click = [](std::size_t index) {
        // The index is copied, because the returned function runs long after click has returned.
        return [index](AlertDialog& alert) {
            QTest::mouseClick(alert.buttonAt(index), Qt::LeftButton);
        };
    };
    auto key = [](Qt::Key k) { return [k](AlertDialog& alert) { QTest::keyClick(&alert, k); }; };
    // Suppression is empty without a box, false with an unticked one and true with a ticked one,
    // even when the answer is cancel. Escape and closing the window count as cancel, and the last
    // row expects that of Escape although the alert has no such button.
    const Row rows[] = {
        {"delete: Delete", AlertField::delete_(), click(0), AlertButton::delete_, std::nullopt},
        {"delete: Cancel", AlertField::delete_(), click(1), AlertButton::cancel, std::nullopt},
        {"delete: Return presses the first", AlertField::delete_(), key(Qt::Key_Return),
         AlertButton::delete_, std::nullopt},
        {"delete: Escape presses Cancel", AlertField::delete_(), key(Qt::Key_Escape),
         AlertButton::cancel, std::nullopt},
        {"delete: closing the window", AlertField::delete_(), [](AlertDialog& a) { a.close(); },
         AlertButton::cancel, std::nullopt},
        {"custom: second button", AlertField::custom(three(false)), click(1), AlertButton::gotIt,
         std::nullopt},
        {"custom: third button", AlertField::custom(three(true)), click(2), AlertButton::cancel,
         false},
        {"custom: box ticked, first button", AlertField::custom(three(true)),
         [](AlertDialog& a) {
             QTest::mouseClick(a.findChild<QCheckBox*>(QStringLiteral("suppressionButton")),
                               Qt::LeftButton);
             QTest::mouseClick(a.buttonAt(0), Qt::LeftButton);
         },
         AlertButton::ok, true},
        {"custom: box ticked, Escape", AlertField::custom(three(true)),
         [](AlertDialog& a) {
             // Sets the box directly, so this row depends only on the key press that follows.
             a.findChild<QCheckBox*>(QStringLiteral("suppressionButton"))->setChecked(true);
             QTest::keyClick(&a, Qt::Key_Escape);
         },
         AlertButton::cancel, true},
        {"no cancel button: Escape",
         AlertField::custom({.message = "Done", .buttons = {AlertButton::gotIt}}),
         key(Qt::Key_Escape), AlertButton::cancel, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome outcome = run(row.field, row.act);
        // A click both answers and closes the alert, and the closing must not be reported as a
        // second answer.
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.button, row.button);
        EXPECT_EQ(outcome.suppression, row.suppression);
    }
}

TEST(Alert, ThePressedButtonIsKnownWhereverTheDesktopPutsIt) {
    // The button box orders by role: Cancel and Delete may swap places on
    // screen, but each click still names its own button.
    DialogAlertPresenter presenter;
    AlertConfiguation configuation = AlertConfiguation::delete_();
    // The reverse of the preset's order, so Delete is now at place 1. An answer that relied on the
    // preset's order or on the place on screen would name the wrong button.
    configuation.buttons = {AlertButton::cancel, AlertButton::delete_};
    // Neither of the two buttons, so a completion that never runs fails the check.
    AlertButton pressed = AlertButton::ok;
    runAlert(presenter, nullptr, AlertField::custom(configuation),
             [&](AlertButton button, std::optional<bool>) { pressed = button; });
    AlertDialog* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    // Found by object name, which does not depend on where the button box puts it.
    QTest::mouseClick(alert->findChild<QPushButton*>(QStringLiteral("delete")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(pressed, AlertButton::delete_);
}

TEST(Alert, TheDeletePresetAsShown) {
    const AlertConfiguation& preset = AlertField::delete_().configuation();
    EXPECT_EQ(preset.message, "Are you sure you want to delete?");
    EXPECT_EQ(preset.informativeText, "Cannot be restored after deletion");
    EXPECT_EQ(preset.style, AlertStyle::warning);
    EXPECT_EQ(preset.buttons,
              (std::vector<AlertButton>{AlertButton::delete_, AlertButton::cancel}));
    EXPECT_FALSE(preset.showsSuppressionButton);

    AlertDialog dialog(preset, nullptr);
    auto* remove = dialog.findChild<QPushButton*>(QStringLiteral("delete"));
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("cancel"));
    // Stops here if either is missing, since the lines below use both pointers.
    ASSERT_TRUE(remove && cancel);
    EXPECT_EQ(remove->text(), QStringLiteral("Delete"));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(remove->isDefault());
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("messageText"))->text(),
              QStringLiteral("Are you sure you want to delete?"));
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("messageText"))->font().bold());
    // The box is left out altogether, not just hidden, when the configuration does not ask for it.
    EXPECT_EQ(dialog.findChild<QCheckBox*>(QStringLiteral("suppressionButton")), nullptr);
    // Delete reads as a destructive action: its text is red, Cancel's is not.
    const QColor destructive = remove->palette().color(QPalette::ButtonText);
    // Compares red with green instead of naming a colour, so the exact shade may change as long as
    // it stays clearly red.
    EXPECT_GT(destructive.red(), 2 * destructive.green());
    EXPECT_NE(cancel->palette().color(QPalette::ButtonText), destructive);
}

TEST(Alert, AnAnswerThatIsNoButtonIsCancel) {
    // A presenter whose answer names no button of the alert (or a place
    // past its end) must not take the program down.
    struct Scripted final : AlertPresenter {
        AlertAnswer answer;
        void present(const AlertConfiguation&, QWidget*, Answered answered) override {
            // Answers from inside present, with no window, so the result is there as soon as
            // runAlert returns and no events need to be processed.
            answered(answer);
        }
    } presenter;
    // The preset has two buttons at places 0 and 1: no place at all, the first one past the end,
    // and one far beyond it.
    for (std::optional<std::size_t> place :
         {std::optional<std::size_t>(), std::optional<std::size_t>(2),
          std::optional<std::size_t>(1000)}) {
        presenter.answer = {place, std::nullopt};
        // Set anew in each round, so cancel must come from this round's answer and not from the
        // one before.
        AlertButton pressed = AlertButton::ok;
        runAlert(presenter, nullptr, AlertField::delete_(),
                 [&](AlertButton b, auto) { pressed = b; });
        EXPECT_EQ(pressed, AlertButton::cancel);
    }
}

TEST(Alert, TheAccessoryImageIsShownAtMost500Wide) {
    struct Case {
        QSizeF image;
        QSizeF shown;
    };
    // Wider images shrink in proportion: 1000 × 400 is halved to 500 × 200, and 501 × 1002 becomes
    // 500 × 1000, since only the width is limited. Images of 500 or less keep their size and are
    // not enlarged.
    const Case cases[] = {{{1000, 400}, {500, 200}},
                          {{300, 120}, {300, 120}},
                          {{500, 50}, {500, 50}},
                          {{501, 1002}, {500, 1000}}};
    for (const auto& c : cases) EXPECT_EQ(alertAccessorySize(c.image), c.shown);

    QImage wide(1000, 400, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    AlertConfiguation configuation = three(true);
    configuation.image = wide;
    AlertDialog dialog(configuation, nullptr);
    // The same first case through a real dialog: the label itself must take the reduced size.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("accessoryView"))->size(), QSize(500, 200));
}

TEST(Alert, HowAlertsLookInBothSchemes) {
    for (bool darkScheme : {false, true}) {
        // Comes before the dialogs, so they are built under this palette and, being destroyed in
        // reverse order, are gone before it is.
        test::ScopedApplicationPalette palette(darkScheme ? test::darkPalette()
                                                          : test::lightPalette());
        AlertDialog remove(AlertConfiguation::delete_(), nullptr);
        // The dialog is never shown here, so it has to be given the size of its contents before it
        // is drawn.
        remove.adjustSize();
        test::saveScreenshot(remove, darkScheme ? QStringLiteral("alert-delete-dark")
                                                : QStringLiteral("alert-delete-light"));
        // Wider than 500, so the saved picture also shows an accessory image scaled down.
        QImage picture(640, 200, QImage::Format_RGB32);
        picture.fill(QColor(0x3d, 0x6f, 0xd9));
        AlertConfiguation custom = three(true);
        custom.style = AlertStyle::critical;
        custom.image = picture;
        AlertDialog full(custom, nullptr);
        full.adjustSize();
        // The pictures are for looking at; this test compares them with nothing.
        test::saveScreenshot(full, darkScheme ? QStringLiteral("alert-custom-dark")
                                              : QStringLiteral("alert-custom-light"));
    }
}

}  // namespace
}  // namespace morlane
