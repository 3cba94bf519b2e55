#pragma once

#include <QPointer>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Toaster.h"
#include "ui-kit/toast/ToastConfiguration.h"

class QWidget;

namespace morlane {

class Scheduler;
class ToastHostingView;

using ToastKind = Toaster::Kind;

// The one toast of the application: short messages over a view, one at a
// time. Made once by the application and handed to whoever shows toasts;
// presenting a new toast takes the one on screen down first. A view of none
// means the active window; with no active window nothing is shown. Main
// thread.
class Toast final : public Toaster {
public:
    // `wording` gives an error toast its sentence (see showError).
    Toast(Scheduler& scheduler, FailureWording wording);
    ~Toast() override;
    Toast(const Toast&) = delete;
    Toast& operator=(const Toast&) = delete;

    // A HUD with the kind's symbol and colour that goes after `duration`.
    void show(ToastKind kind, QWidget* view, const std::string& title,
              const std::optional<std::string>& subTitle, double duration);
    // An error toast of 3 s with the sentence the wording gives for the
    // error; a failure it gives none for (a cancelled request, a stopped
    // chat) shows nothing.
    void showError(std::exception_ptr error, QWidget* view);
    // Shows the current configuration over `view`.
    void present(QWidget* view = nullptr);
    // Takes the toast down at once.
    void dismiss();
    // Takes down every hosting view, leaving `showToast` as it is.
    void removeToastViews();

    // What the next `present` shows; callers with a look of their own set it.
    ToastConfiguration& configuration() { return viewModel_.configuration; }
    ToastViewModel& viewModel() { return viewModel_; }
    // The hosting views up now (at most one: each goes as it is replaced
    // or its toast has gone).
    std::vector<ToastHostingView*> toastViews() const;

    // The engine's messages go over the active window.
    void show(const Toaster::Toast& toast) override;
    void showError(std::exception_ptr error) override;

private:
    void takeDown(ToastHostingView* view);

    Scheduler& scheduler_;
    FailureWording wording_;
    ToastViewModel viewModel_;
    std::vector<QPointer<ToastHostingView>> toastViews_;
    // Guards the deferred step of `present` against a Toast that is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The symbol name and tint of each kind.
struct ToastKindLook {
    const char* symbol;
    const ColorAsset& color;
};
ToastKindLook toastKindLook(ToastKind kind);

}  // namespace morlane
