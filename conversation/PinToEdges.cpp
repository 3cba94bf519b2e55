/*
 * Builds the box layout directly on the container, which must have none yet, and reparents the
 * child into it.
 */
#include "conversation/PinToEdges.h"

#include <QVBoxLayout>
#include <QWidget>

namespace morlane::conversation {

QLayout* pinToEdges(QWidget& container, QWidget& child) {
    auto* layout = new QVBoxLayout(&container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(&child);
    return layout;
}

}  // namespace morlane::conversation
