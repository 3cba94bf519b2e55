#pragma once

#include <QMargins>

class QLayout;
class QWidget;

namespace morlane {

// Makes `child` fill `container`, kept `insets` inside each edge (positive
// insets move every edge inwards), through a layout of the container's own;
// returns that layout. The container must not have another layout.
QLayout* pinToEdges(QWidget& container, QWidget& child, QMargins insets = {});

// A view's content, built in code or from a form, made the view's only
// content and pinned to its edges with no margin; returns the content.
QWidget* loadFromNib(QWidget& owner, QWidget* content);

}  // namespace morlane
