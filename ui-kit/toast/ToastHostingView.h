#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>

#include "foundation/AlertToastModifier.h"
#include "platform/Cancellable.h"
#include "ui-kit/toast/AlertToastView.h"
#include "ui-kit/toast/BlurView.h"
#include "ui-kit/toast/ToastConfiguration.h"

namespace morlane {

class Scheduler;
class ToastTransition;

// One presented toast over its host: a frameless top-level window laid over
// the whole host, which shows the toast while the view model says so, brings
// it in and out with its transition, dismisses it on time or on a tap, and
// reports when it has gone. It is a window of its own because the reply web
// views are native surfaces that draw over every sibling widget; it follows
// the host as it moves, resizes, hides and shows, never takes the keyboard
// focus and stays out of the task bar. Its shape is the toast's card, so it
// takes clicks only there and needs no compositor to look right; the rest of
// the host stays usable. Main thread.
class ToastHostingView final : public QWidget {
    Q_OBJECT
public:
    // `complete` runs once the toast has gone after its removal transition.
    ToastHostingView(QWidget& host, ToastViewModel& model, Scheduler& scheduler,
                     std::function<void(ToastHostingView*)> complete);
    ~ToastHostingView() override;

    // The toast on screen (also while it comes in or goes); null otherwise.
    AlertToastView* toastView() const { return toast_; }
    const AlertToastModifier& modifier() const { return *modifier_; }
    bool isTransitioning() const;

    // Stops listening and timing for good: the view is being taken down.
    void retire();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    AlertToast alert() const;
    void presentingChanged(bool presenting);
    void insert();
    void remove();
    void transitionEnded();
    void applyAmount(qreal amount);
    void updateMask();
    // Lays the window over the host where it is now.
    void followHost();

    QPointer<QWidget> host_;
    ToastViewModel& model_;
    std::function<void(ToastHostingView*)> complete_;
    std::unique_ptr<AlertToastModifier> modifier_;
    Cancellable subscription_;
    bool presenting_ = false;
    BlurView backdrop_;
    QPointer<AlertToastView> toast_;
    ToastTransition* transition_ = nullptr;
    QVariantAnimation* animation_;
    bool removing_ = false;
    // Whether the task bar was told of the window since it was last shown.
    bool stateAsked_ = false;
};

}  // namespace morlane
