#pragma once

#include <QPointer>
#include <QWidget>

#include "conversation/FilePicking.h"

class QFileDialog;

namespace morlane {

// The one way the panel asks the user for files: a file dialog of the
// toolkit, non-modal (or window-modal when the configuration asks for a
// sheet), kept above the floating panel as its transient window.
//
// The floating panel hides when it loses the focus, unless an open panel is
// the reason: `isShowWindowPanel` is true from the caller's mark through to
// the completion, because the focus moves to the dialog only after `show`
// has returned, and the panel is told each change.
class OpenPanel final : public OpenPanelPresenting {
public:
    // `window` is the floating panel (none: free-standing dialogs).
    explicit OpenPanel(QWidget* window = nullptr) : window_(window) {}

    void setWindow(QWidget* window) { window_ = window; }

    void show(const OpenPanelConfiguation& configuration, UrlsCompletion completion) override;
    void setShowWindowPanel(bool showing) override;
    bool isShowWindowPanel() const { return marked_ || open_ > 0; }

    // The configuration of the latest `show`.
    const std::optional<OpenPanelConfiguation>& configuation() const { return configuation_; }
    // The dialog shown last, while it is up (tests answer it).
    QFileDialog* currentDialog() const { return current_; }

private:
    // Tells the floating panel, when `window_` is in it, whether a dialog of
    // its own is the reason it may lose the focus.
    void tellWindow() const;

    QPointer<QWidget> window_;
    std::optional<OpenPanelConfiguation> configuation_;
    bool marked_ = false;
    int open_ = 0;
    QPointer<QFileDialog> current_;
};

}  // namespace morlane
