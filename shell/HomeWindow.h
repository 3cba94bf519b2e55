#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/Cancellable.h"
#include "shell/core/PanelRequest.h"
#include "shell/core/PanelVisibility.h"

namespace morlane {

class Defaults;
class NotificationCenter;
class WindowFocusWatch;

// The floating panel the whole program lives in: a frameless tool window
// that stays above the others unless pinned, shown and hidden through
// panel requests (show, hide, toggle), and hidden when the program stops
// being active while it floats (once the panel has been the active window
// since it was shown: news of an earlier loss of the focus that arrives
// late does not hide it). It hosts one page widget, which fills it.
//
// Hooks for the parts that drive it:
//  - `handlePanelRequest` takes the panel's hot-key actions (codes 0 to 2);
//  - `setPage` takes the chat page's view;
//  - requests the panel makes itself (hide on deactivation) go through the
//    poster given at construction, so whatever carries the hot-key actions
//    sees them too.
class HomeWindow final : public QWidget {
public:
    using Poster = std::function<void(PanelRequest)>;

    static constexpr QSize defaultSize{680, 760};

    // Set up as the panel expects: centred on its screen, floating unless
    // pinned, following "NotificationpinChanges". Not yet shown: the first
    // `handlePanelRequest(show)` shows it. Requests the panel makes itself
    // go through `post`; without one they are handled at once.
    HomeWindow(Defaults& defaults, NotificationCenter& notifications, Poster post = {},
               QWidget* parent = nullptr);
    ~HomeWindow() override;

    // The widget that fills the panel (the panel takes it over); the one
    // before it is deleted.
    void setPage(QWidget* page);
    QWidget* page() const { return page_; }

    void handlePanelRequest(PanelRequest request);

    bool isDisplayed() const { return visibility_.isDisplayed(); }
    bool isFloatingPanel() const { return visibility_.isFloating(); }

    // Set by callers around bringing up a file dialog of the panel, so the
    // hand-over of the active window does not hide it.
    void setShowingFilePanel(bool showing) { visibility_.setShowingFilePanel(showing); }

    // Centres the panel on its screen (that screen's own geometry).
    void centreOnScreen();

protected:
    // A native window made anew while the panel had the focus takes it back.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Becoming the active window counts towards hiding on deactivation.
    void changeEvent(QEvent* event) override;
    // The window manager's close (Alt+F4) hides the panel: the program
    // lives on in the tray.
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void applyPinSetting();
    void showPanel();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void onFocusGiven();
    void nativeWindowChanged();

    Defaults& defaults_;
    Poster post_;
    PanelVisibility visibility_;
    QPointer<QWidget> page_;
    // Where the panel is to be when it is next mapped; a window manager that
    // puts it elsewhere while mapping it is overruled once.
    QPoint placement_;
    bool placing_ = false;
    // The widget with the keyboard focus when the panel was last hidden.
    QPointer<QWidget> focusWhenHidden_;
    Cancellable pinChanges_;
    std::unique_ptr<WindowFocusWatch> focusWatch_;
    // The native window went while the panel was the active window: its
    // successor asks for the focus once it is on the screen.
    bool regainFocus_ = false;
    // The native window is being replaced while shown: its successor is
    // put back where the panel was once it is on the screen.
    bool replacing_ = false;
};

}  // namespace morlane
