#pragma once

#include <QList>
#include <QUrl>
#include <functional>

#include "conversation/core/OpenPanelConfiguation.h"

namespace morlane {

using UrlsCompletion = std::function<void(const QList<QUrl>&)>;

// The shared open panel as the views that ask for files see it (the shell
// provides it; the conversation view does not link the shell).
class OpenPanelPresenting {
public:
    virtual ~OpenPanelPresenting() = default;
    // Returns once the panel is up; `completion` follows exactly once on the
    // main thread with the chosen files in the panel's order, or none when
    // the user cancelled.
    virtual void show(const OpenPanelConfiguation& configuration, UrlsCompletion completion) = 0;
    // Set just before `show` and cleared just after it returns, so the
    // floating panel does not hide itself when the open panel takes focus.
    virtual void setShowWindowPanel(bool showing) = 0;
};

// The shared screenshot taker.
class ScreenshotTaking {
public:
    virtual ~ScreenshotTaking() = default;
    // `completion` receives the written screenshots in screen order (none
    // when the user cancelled), once, on the main thread.
    virtual void takeScreenshot(UrlsCompletion completion) = 0;
};

}  // namespace morlane
