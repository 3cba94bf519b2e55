#pragma once

#include <qwindowdefs.h>

namespace morlane {

// Asks that a window of ours stay out of the task bar and the pager (a
// floating helper such as a toast is not a window to switch to). The window
// manager forgets a window's state when it is unmapped, so call it each time
// the window is shown: before it is mapped (it sets the window's own state)
// and once it is on screen (it asks the window manager). Does nothing off
// X11.
void keepOutOfTaskbar(WId window);

}  // namespace morlane
