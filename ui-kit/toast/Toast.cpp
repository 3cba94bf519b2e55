/*
 * Puts one toast at a time over a host widget. A message to be shown is written into
 * viewModel_.configuration and goes through present, which takes down the old ToastHostingView,
 * creates a new one on the same view model and posts the step that sets showToast. The view calls
 * back takeDown once its toast has gone. Each removal retires a view before hiding it, so it stops
 * listening to the view model its successor shares.
 */
#include "ui-kit/toast/Toast.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

#include "platform/Scheduler.h"
#include "ui-kit/NamedColors.h"
#include "ui-kit/toast/ToastHostingView.h"

namespace morlane {

namespace {

constexpr double errorDuration = 3;

}  // namespace

ToastKindLook toastKindLook(ToastKind kind) {
    switch (kind) {
        case ToastKind::success:
            return {"bell.badge.fill", NamedColors::green()};
        case ToastKind::warning:
            return {"exclamationmark.triangle.fill", NamedColors::orange()};
        case ToastKind::error:
            return {"bell.badge.fill", NamedColors::red()};
        case ToastKind::info:
            break;
    }
    // Info breaks out of the switch to here, so a value outside the enum gets this look too.
    return {"bell.badge.fill", NamedColors::blue()};
}

Toast::Toast(Scheduler& scheduler, FailureWording wording)
    : scheduler_(scheduler), wording_(std::move(wording)) {}

Toast::~Toast() {
    removeToastViews();
}

void Toast::show(ToastKind kind, QWidget* view, const std::string& title,
                 const std::optional<std::string>& subTitle, double duration) {
    const ToastKindLook look = toastKindLook(kind);
    // Starting from a copy of the default drops whatever a caller set through configuration() for
    // an earlier toast.
    ToastConfiguration configuration = ToastConfiguration::default_();
    configuration.title = title;
    configuration.subTitle = subTitle;
    configuration.alertType = AlertToast::AlertType::systemImage(look.symbol, look.color);
    configuration.duration = duration;
    viewModel_.configuration = std::move(configuration);
    present(view);
}

void Toast::showError(std::exception_ptr error, QWidget* view) {
    if (!error || !wording_) return;
    if (auto sentence = wording_(error))
        show(ToastKind::error, view, *sentence, std::nullopt, errorDuration);
}

void Toast::present(QWidget* view) {
    QWidget* host = view ? view : QApplication::activeWindow();
    if (!host) return;
    // The toast on screen goes before the new one is added; its pending
    // dismissal goes with it.
    removeToastViews();
    // The old view is already unsubscribed, so this cannot start its removal transition; the new
    // one begins from false and comes in on the posted true.
    viewModel_.showToast.set(false);
    auto* hosting = new ToastHostingView(*host, viewModel_, scheduler_,
                                         [this](ToastHostingView* done) { takeDown(done); });
    hosting->raise();
    hosting->show();
    toastViews_.emplace_back(hosting);
    // The toast comes in on the next turn, once its view is in the window,
    // unless it was taken down meanwhile.
    scheduler_.post([this, alive = std::weak_ptr<bool>(alive_), current = QPointer(hosting)] {
        // alive is tested first because toastViews_ goes with its owner. After two presents in one
        // turn, the first step finds its view no longer last and does nothing.
        if (alive.lock() && current && !toastViews_.empty() && toastViews_.back() == current)
            viewModel_.showToast.set(true);
    });
}

void Toast::dismiss() {
    viewModel_.showToast.set(false);
    removeToastViews();
}

void Toast::removeToastViews() {
    // The list is emptied before any view is touched; entries whose view was already deleted with
    // its host read as null.
    for (auto& view : std::exchange(toastViews_, {})) {
        if (view) {
            view->retire();
            view->hide();
            view->deleteLater();
        }
    }
}

void Toast::takeDown(ToastHostingView* view) {
    // Only its own view: a toast that replaced it stays up.
    std::erase_if(toastViews_, [view](const auto& held) { return !held || held == view; });
    view->retire();
    view->hide();
    // The call comes from the view's own completion, so deletion waits for the event loop instead
    // of destroying the view under its running code.
    view->deleteLater();
}

std::vector<ToastHostingView*> Toast::toastViews() const {
    std::vector<ToastHostingView*> views;
    for (const auto& view : toastViews_) {
        if (view) views.push_back(view);
    }
    return views;
}

void Toast::show(const Toaster::Toast& toast) {
    show(toast.kind, nullptr, toast.title,
         toast.subtitle.empty() ? std::nullopt : std::optional(toast.subtitle), toast.duration);
}

void Toast::showError(std::exception_ptr error) {
    showError(error, nullptr);
}

}  // namespace morlane
