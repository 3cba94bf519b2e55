/*
 * Drives Toast over a real window, with a ManualScheduler in place of the clock, and checks what
 * is shown, where it sits and when it leaves. Showing a toast fills the configuration and adds a
 * hosting view at once, but the toast is presented only when runPending() runs the scheduled turn;
 * advance() then moves its timer. A toast that times out or is tapped leaves through a transition,
 * which the tests await with waitUntil, whereas dismiss() and replacement take the view down
 * directly. Views are destroyed through deferred deletion, so the helpers flush that before
 * counting them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <functional>

#include "engine/ChatError.h"
#include "foundation/AppError.h"
#include "platform/TransportError.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/qt/DesktopTools.h"
#include "ui-kit/NamedColors.h"
#include "ui-kit/toast/AlertToastView.h"
#include "ui-kit/toast/Toast.h"
#include "ui-kit/toast/ToastHostingView.h"

namespace morlane {
namespace {

using test::ManualScheduler;
using test::waitUntil;

// Objects given to deleteLater() normally wait for an event loop to destroy them. Sending the
// deferred deletes for all receivers lets a test see the result at once.
void deleteLaterNow() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An exception that carries its own text for the user; ShowErrorRows expects message() to become
// the toast's title.
struct AppMessage : std::exception, AppError {
    std::string message() const override { return "The key was not saved."; }
};

class ToastService : public ::testing::Test {
protected:
    void SetUp() override {
        window.setObjectName(QStringLiteral("panel"));
        window.resize(640, 420);
        window.show();
        window.activateWindow();
        // Toasts shown without a host go over the active window, so no test may start before the
        // window system has made this one active.
        ASSERT_TRUE(waitUntil([this] { return QApplication::activeWindow() == &window; }));
    }
    // Runs before the fixture's members are destroyed, so views already waiting for deletion do
    // not linger into the next test's search of all top-level widgets.
    void TearDown() override { deleteLaterNow(); }

    // Every toast window there is (each a window of its own, not a child of
    // its host's).
    static std::vector<ToastHostingView*> toastWindows() {
        std::vector<ToastHostingView*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* view = qobject_cast<ToastHostingView*>(widget)) found.push_back(view);
        return found;
    }

    // The hosting views laid over the window now, taken down ones excluded.
    std::vector<ToastHostingView*> overlays() {
        // Without this flush, views that were taken down but not yet destroyed could still be
        // found in the search.
        deleteLaterNow();
        std::vector<ToastHostingView*> found;
        for (auto* view : toastWindows())
            if (view->isVisible()) found.push_back(view);
        return found;
    }
    // The view model's flag, not the existence of a view, tells whether a toast is up: a view can
    // exist before the flag is set and for a while after it is cleared.
    bool presenting() { return toast.viewModel().showToast.value(); }

    // The order of these members matters: the toast is declared last and so destroyed first, while
    // the window and the scheduler it was given still exist.
    ManualScheduler scheduler;
    QWidget window;
    Toast toast{scheduler, toastWording};
};

TEST_F(ToastService, ShowFillsAHudOfTheKindAndPresentsItOnTheNextTurn) {
    toast.show(ToastKind::warning, nullptr, "Saved nothing", std::nullopt, 3);
    const ToastConfiguration& shown = toast.configuration();
    EXPECT_EQ(shown.title, "Saved nothing");
    EXPECT_FALSE(shown.subTitle);
    EXPECT_EQ(shown.displayMode, AlertToast::DisplayMode::hud());
    EXPECT_EQ(shown.alertType, AlertToast::AlertType::systemImage("exclamationmark.triangle.fill",
                                                                  NamedColors::orange()));
    EXPECT_EQ(shown.alertStyle, ToastConfiguration::default_().alertStyle);
    EXPECT_EQ(shown.offsetY, 15);
    EXPECT_EQ(shown.duration, 3);
    ASSERT_EQ(overlays().size(), 1u);
    // A window of its own, laid over the host.
    EXPECT_TRUE(overlays()[0]->isWindow());
    // The overlay is a window, so its geometry is in screen coordinates and the host's origin has
    // to be mapped to global before comparing.
    EXPECT_EQ(overlays()[0]->geometry(), QRect(window.mapToGlobal(QPoint(0, 0)), window.size()));
    EXPECT_FALSE(presenting()) << "not before the view is in the window";
    scheduler.runPending();
    EXPECT_TRUE(presenting());
    ASSERT_NE(overlays()[0]->toastView(), nullptr);
}

TEST_F(ToastService, EachKindHasItsSymbolAndColour) {
    struct Row {
        ToastKind kind;
        const char* symbol;
        const ColorAsset& color;
    };
    const Row rows[] = {
        {ToastKind::success, "bell.badge.fill", NamedColors::green()},
        {ToastKind::warning, "exclamationmark.triangle.fill", NamedColors::orange()},
        {ToastKind::error, "bell.badge.fill", NamedColors::red()},
        {ToastKind::info, "bell.badge.fill", NamedColors::blue()},
    };
    for (const Row& row : rows) {
        // The configuration is filled within show(), so each row can be read without running the
        // scheduler.
        toast.show(row.kind, &window, "t", std::nullopt, 3);
        EXPECT_EQ(toast.configuration().alertType,
                  AlertToast::AlertType::systemImage(row.symbol, row.color));
    }
}

TEST_F(ToastService, TheEnginesToasterShowsOverTheActiveWindow) {
    // The call goes through the Toaster base, whose request names no host, so the toast has to
    // find the active window by itself.
    Toaster& toaster = toast;
    toaster.show({.kind = ToastKind::info, .title = "Azure", .subtitle = "", .duration = 3});
    scheduler.runPending();
    ASSERT_EQ(overlays().size(), 1u);
    EXPECT_FALSE(toast.configuration().subTitle) << "an empty subtitle is none";
    toaster.show({.kind = ToastKind::info, .title = "Azure", .subtitle = "more", .duration = 3});
    EXPECT_EQ(toast.configuration().subTitle, "more");
}

TEST_F(ToastService, TwoPresentsInARowLeaveOnlyTheSecond) {
    toast.show(ToastKind::info, &window, "first", std::nullopt, 3);
    scheduler.runPending();
    // A QPointer turns null when its view is destroyed, so the checks below can ask about the
    // first view without touching freed memory.
    QPointer<ToastHostingView> first = toast.toastViews().at(0);
    toast.show(ToastKind::success, &window, "second", std::nullopt, 3);
    EXPECT_FALSE(first && first->isVisible()) << "the first leaves before the second is added";
    scheduler.runPending();
    // Calling overlays() also flushes deferred deletes, which is why the first view is expected to
    // be gone, not just hidden, at the end of the test.
    const auto views = overlays();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(toast.toastViews(), views);
    ASSERT_NE(views[0]->toastView(), nullptr);
    EXPECT_EQ(views[0]->toastView()->toast().title, "second");
    EXPECT_TRUE(first.isNull());
}

TEST_F(ToastService, AReplacedToastsTimerLeavesTheNextUpForItsFullTime) {
    toast.show(ToastKind::info, &window, "first", std::nullopt, 1);
    scheduler.runPending();
    scheduler.advance(0.8);
    toast.show(ToastKind::info, &window, "second", std::nullopt, 3);
    scheduler.runPending();
    // The first toast's timer was due 0.2 s after the second appeared. Counted from the second
    // toast, the three checks fall at 1.0, 2.99 and 3.01 s, so a leftover timer or a wrong
    // starting point would show.
    scheduler.advance(1.0);  // past the first toast's second
    EXPECT_TRUE(presenting());
    scheduler.advance(1.99);
    EXPECT_TRUE(presenting());
    scheduler.advance(0.02);  // three seconds after the second appeared
    EXPECT_FALSE(presenting());
}

TEST_F(ToastService, ATimedOutToastLeavesNothingBehind) {
    toast.show(ToastKind::success, &window, "Saved", std::nullopt, 1);
    scheduler.runPending();
    QPointer<ToastHostingView> view = toast.toastViews().at(0);
    scheduler.advance(1);
    // The flag drops as soon as the time is up, while the view stays until its transition has
    // ended. Both states are checked before waiting for the view to go.
    EXPECT_FALSE(presenting());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->toastView()) << "the toast leaves with its transition";
    ASSERT_TRUE(waitUntil([&] { return toast.toastViews().empty(); }));
    EXPECT_TRUE(overlays().empty());
    EXPECT_FALSE(presenting());
    EXPECT_EQ(scheduler.activeTimers(), 0u);
}

TEST_F(ToastService, WithNoHostNothingChanges) {
    // With a null host the active window would be used, so it has to be hidden, and the change
    // awaited, to leave no host at all.
    window.hide();
    ASSERT_TRUE(waitUntil([] { return QApplication::activeWindow() == nullptr; }));
    toast.show(ToastKind::error, nullptr, "lost", std::nullopt, 3);
    scheduler.runPending();
    EXPECT_TRUE(toast.toastViews().empty());
    EXPECT_FALSE(presenting());
    EXPECT_TRUE(toastWindows().empty());
    // The configuration was replaced all the same.
    EXPECT_EQ(toast.configuration().title, "lost");
}

TEST_F(ToastService, ShowErrorRows) {
    struct Row {
        const char* name;
        std::exception_ptr error;
        std::optional<std::string> title;
    };
    // A row without a title is a cancellation, which must show nothing. The last row takes its
    // expected text from localizedDescription for an equal exception, so the test does not depend
    // on that wording.
    const Row rows[] = {
        {"URL cancel",
         std::make_exception_ptr(TransportError(TransportError::Kind::cancelled, "stopped")),
         std::nullopt},
        {"chat stop", std::make_exception_ptr(ChatError::cancel()), std::nullopt},
        {"app error", std::make_exception_ptr(AppMessage()), "The key was not saved."},
        {"chat failure", std::make_exception_ptr(ChatError::fail("Quota used up")),
         "Quota used up"},
        {"other", std::make_exception_ptr(std::runtime_error("disk full")),
         localizedDescription(std::make_exception_ptr(std::runtime_error("disk full")))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with no toast and a default configuration, so neither a view nor a title
        // left by the row before can satisfy its checks.
        toast.dismiss();
        toast.configuration() = ToastConfiguration::default_();
        toast.showError(row.error, &window);
        scheduler.runPending();
        if (!row.title) {
            EXPECT_TRUE(toast.toastViews().empty());
            EXPECT_FALSE(presenting());
            continue;
        }
        ASSERT_EQ(toast.toastViews().size(), 1u);
        EXPECT_EQ(toast.configuration().title, *row.title);
        EXPECT_EQ(toast.configuration().alertType,
                  AlertToast::AlertType::systemImage("bell.badge.fill", NamedColors::red()));
        EXPECT_EQ(toast.configuration().duration, 3);
        EXPECT_EQ(toast.configuration().displayMode, AlertToast::DisplayMode::hud());
    }
}

TEST_F(ToastService, ALoadingAlertStaysUntilDismissedAndIgnoresTaps) {
    toast.configuration() = ToastConfiguration::loading();
    toast.present(&window);
    scheduler.runPending();
    ASSERT_EQ(overlays().size(), 1u);
    AlertToastView* shown = overlays()[0]->toastView();
    ASSERT_NE(shown, nullptr);
    // A minute is far beyond the 3 s of the other toasts, so any timed dismissal would have fired
    // before the click is tried.
    scheduler.advance(60);
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->toastLayout().card.center());
    EXPECT_TRUE(presenting());
    // Unlike a timeout or a tap, dismiss() has to empty the list of views immediately, so nothing
    // is awaited here.
    toast.dismiss();
    EXPECT_FALSE(presenting());
    EXPECT_TRUE(toast.toastViews().empty());
    EXPECT_TRUE(overlays().empty());
}

TEST_F(ToastService, ATapDismissesAndClicksBesideTheToastReachTheHost) {
    toast.show(ToastKind::info, &window, "Tap me", std::nullopt, 3);
    scheduler.runPending();
    ToastHostingView* overlay = overlays().at(0);
    AlertToastView* shown = overlay->toastView();
    // The card's position and the window's mask are read only once the appearing transition has
    // ended.
    ASSERT_TRUE(waitUntil([&] { return !overlay->isTransitioning(); }));
    // The card's rectangle is in the toast view's coordinates, while childAt and the mask use the
    // overlay's, so the point has to be mapped first.
    const QPoint onCard = shown->mapTo(overlay, shown->toastLayout().card.center());
    EXPECT_EQ(overlay->childAt(onCard), shown);
    // The toast's window is shaped to the card: the rest of the host is not
    // covered.
    EXPECT_TRUE(overlay->mask().contains(onCard));
    // This point is near the bottom left, far from a toast at the top. The next check takes a
    // point one pixel inside the card's top left corner, which the rounding leaves outside the
    // mask.
    EXPECT_FALSE(overlay->mask().contains(QPoint(10, window.height() - 10)));
    EXPECT_FALSE(overlay->mask().contains(
        shown->mapTo(overlay, shown->toastLayout().card.topLeft() + QPoint(1, 1))))
        << "the card's rounded corner";
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->toastLayout().card.center());
    EXPECT_FALSE(presenting());
    // The toast had 3 s to run, so its timer must be cancelled by the tap rather than left to fire
    // later.
    EXPECT_EQ(scheduler.activeTimers(), 0u) << "the tap took the timer with it";
    ASSERT_TRUE(waitUntil([&] { return toast.toastViews().empty(); }));
}

TEST_F(ToastService, DismissWithNothingShownChangesNothing) {
    toast.dismiss();
    EXPECT_TRUE(toast.toastViews().empty());
    EXPECT_FALSE(presenting());
    EXPECT_TRUE(overlays().empty());
}

TEST_F(ToastService, AHudSitsAtTheTopCentreAndItsOffset) {
    toast.show(ToastKind::info, &window, "Top", std::nullopt, 3);
    scheduler.runPending();
    AlertToastView* shown = overlays().at(0)->toastView();
    // Moving the card by its view's position gives overlay coordinates, which match the host's
    // because the overlay lies exactly over it.
    const QRect card = shown->toastLayout().card.translated(shown->pos());
    EXPECT_EQ(card.top(), 15);
    // QRect::center() works in whole pixels, so the middle may be off by one.
    EXPECT_NEAR(card.center().x(), window.width() / 2, 1);
    EXPECT_GE(card.height(), 50);
}

TEST_F(ToastService, ABannerSitsAtTheBottom) {
    toast.configuration() = ToastConfiguration::default_();
    toast.configuration().title = "Below";
    toast.configuration().displayMode =
        AlertToast::DisplayMode::banner(AlertToast::BannerAnimation::pop);
    // With no offset, only the banner's own distance from the window's edge is left to measure.
    toast.configuration().offsetY = 0;
    toast.present(&window);
    scheduler.runPending();
    AlertToastView* shown = overlays().at(0)->toastView();
    const QRect card = shown->toastLayout().card.translated(shown->pos());
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge. In a
    // window 420 high the edge falls at 404, leaving 16 below the card.
    EXPECT_EQ(card.bottom() + 1, window.height() - 16);
}

TEST_F(ToastService, AHostGoneWithItsToastLeavesNoDanglingView) {
    auto* host = new QWidget(&window);
    host->setGeometry(0, 0, 300, 200);
    host->show();
    toast.show(ToastKind::info, host, "Going", std::nullopt, 1);
    scheduler.runPending();
    // The toast's window is not a child of the host, so destroying the host does not by itself
    // remove the view through Qt's ownership; the list must still end up empty.
    delete host;
    EXPECT_TRUE(toast.toastViews().empty());
    // Five seconds is well past the toast's one second, so a timer that outlived the host would
    // fire here.
    scheduler.advance(5);  // its timer went with it
    toast.show(ToastKind::info, &window, "Next", std::nullopt, 1);
    scheduler.runPending();
    EXPECT_EQ(overlays().size(), 1u);
}

}  // namespace
}  // namespace morlane
