#pragma once

#include <QPainterPath>

namespace morlane {

// The part of a path's outline between two fractions of its whole length
// (0 = its start, 1 = its end), its curves cut exactly; the rest is dropped.
QPainterPath trimmedStroke(const QPainterPath& path, double start, double end);

}  // namespace morlane
