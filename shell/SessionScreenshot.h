#pragma once

#include <QString>
#include <memory>

#include "conversation/FilePicking.h"
#include "shell/core/HotKeyBus.h"

namespace morlane {

class Toaster;

// The screenshot taker for this session: on Wayland the desktop's
// Screenshot portal on the session bus (no program may read the screen
// there), else the region picked over the frozen screens.
std::unique_ptr<ScreenshotTaking> makeSessionScreenshot(HotKeyBus& bus, Toaster& toaster,
                                                        QString folder, bool waylandSession);

}  // namespace morlane
