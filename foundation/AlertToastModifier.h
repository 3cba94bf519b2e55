#pragma once

#include <functional>

#include "platform/Cancellable.h"

namespace morlane {

class Scheduler;

// When a toast comes and goes, without the drawing: whether it arms a timed
// dismissal, when a tap counts, and when its owner hears that it has gone.
// The view that shows the toast feeds it the events it sees (the binding
// changed, the view appeared, a tap, the removal transition ended) and
// animates what the binding says. Main thread.
class AlertToastModifier {
public:
    // What the rules need to know of the toast being shown, read anew each
    // time they need it.
    struct Traits {
        bool loading = false;        // a waiting toast: never timed, never tapped away
        bool buttonDismiss = false;  // stays until tapped
        bool hud = false;            // counts down from the view's appearance
    };

    // A two-way binding to the caller's "is presenting" flag.
    struct Binding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    struct Setup {
        Binding isPresenting;
        double duration = 1;
        bool tapToDismiss = true;
        std::function<Traits()> alert;
        std::function<void()> onTap;
        // Runs once per removal, when the removal transition has ended.
        std::function<void()> completion;
    };

    AlertToastModifier(Scheduler& scheduler, Setup setup);
    // A pending dismissal goes with the modifier: a replaced toast's timer
    // never reaches the toast that follows it.
    ~AlertToastModifier() = default;
    AlertToastModifier(const AlertToastModifier&) = delete;
    AlertToastModifier& operator=(const AlertToastModifier&) = delete;

    // The binding changed to `presenting`.
    void presentingChanged(bool presenting);
    // The modified view appeared (HUD toasts start counting here).
    void appeared();
    // A tap on the toast.
    void tapped();
    // The toast's removal transition has ended.
    void removalEnded();
    // The toast is being taken down by its owner: a pending dismissal is
    // cancelled and later events change nothing.
    void stop();

    double duration() const { return duration_; }
    bool tapToDismiss() const { return tapToDismiss_; }
    // Whether a timed dismissal is pending.
    bool armed() const { return armed_; }

private:
    void onAppearAction();
    void dismiss();

    Scheduler& scheduler_;
    Setup setup_;
    double duration_;
    bool tapToDismiss_;
    bool armed_ = false;
    // Set while the toast is on screen or leaving it, so each removal
    // completes once.
    bool shown_ = false;
    bool stopped_ = false;
    Cancellable workItem_;
};

}  // namespace morlane
