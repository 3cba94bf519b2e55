/*
 * Turns the view's events into at most one pending timer and a write of false to the binding. An
 * appearance arms the countdown, the timer or a tap clears the binding, and the later report that
 * the removal has ended runs the completion.
 */
#include "foundation/AlertToastModifier.h"

#include "platform/Scheduler.h"

namespace morlane {

AlertToastModifier::AlertToastModifier(Scheduler& scheduler, Setup setup)
    : scheduler_(scheduler),
      setup_(std::move(setup)),
      duration_(setup_.duration),
      tapToDismiss_(setup_.tapToDismiss) {}

void AlertToastModifier::presentingChanged(bool presenting) {
    if (stopped_) return;
    if (presenting) {
        shown_ = true;
        onAppearAction();
    }
}

void AlertToastModifier::appeared() {
    // A HUD can get here as well as through `presentingChanged`; whichever comes first arms the
    // timer, and `armed_` turns the other away.
    if (!stopped_ && setup_.alert().hud) onAppearAction();
}

void AlertToastModifier::onAppearAction() {
    // A pending countdown is never restarted or extended.
    if (armed_) return;
    const Traits traits = setup_.alert();
    if (traits.loading) {
        duration_ = 0;
        tapToDismiss_ = false;
    }
    if (traits.buttonDismiss || duration_ <= 0) return;
    armed_ = true;
    workItem_ = scheduler_.after(duration_, [this] { dismiss(); });
}

void AlertToastModifier::dismiss() {
    // Cleared before the binding is written, so the modifier no longer counts as armed when `set`
    // calls back into it.
    armed_ = false;
    setup_.isPresenting.set(false);
}

void AlertToastModifier::tapped() {
    if (stopped_ || !tapToDismiss_) return;
    if (setup_.onTap) setup_.onTap();
    // The timer goes with the tap, so it cannot fire during or after the
    // removal.
    workItem_.cancel();
    armed_ = false;
    setup_.isPresenting.set(false);
}

void AlertToastModifier::removalEnded() {
    if (stopped_ || !shown_) return;
    // Cleared before the completion runs, so a second report made from inside it does not complete
    // the same removal twice.
    shown_ = false;
    if (setup_.completion) setup_.completion();
}

void AlertToastModifier::stop() {
    stopped_ = true;
    armed_ = false;
    workItem_.cancel();
}

}  // namespace morlane
