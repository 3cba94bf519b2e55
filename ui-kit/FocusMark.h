#pragma once

class QWidget;

namespace morlane {

// Lets `control` take the keyboard focus by Tab (a click leaves the focus
// where it was, in the text being typed) and draws a visible mark while it
// has it: an outline in the named blue over whatever the style paints, so
// flat, auto-raised buttons show it too.
void takeFocusByTab(QWidget& control);

}  // namespace morlane
