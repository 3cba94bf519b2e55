#pragma once

class QLayout;
class QWidget;

namespace morlane::conversation {

// Makes `child` fill `container` exactly: a layout with no margins and no
// spacing holding only the child. Returns that layout.
QLayout* pinToEdges(QWidget& container, QWidget& child);

}  // namespace morlane::conversation
