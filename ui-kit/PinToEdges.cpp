/*
 * Fits one widget inside another through a one-cell grid layout, which resizes the child whenever
 * the container changes size; null content is passed back with no layout made.
 */
#include "ui-kit/PinToEdges.h"

#include <QGridLayout>
#include <QWidget>

namespace morlane {

QLayout* pinToEdges(QWidget& container, QWidget& child, QMargins insets) {
    Q_ASSERT(container.layout() == nullptr);
    auto* layout = new QGridLayout(&container);
    layout->setContentsMargins(insets);
    layout->setSpacing(0);
    layout->addWidget(&child, 0, 0);
    return layout;
}

QWidget* loadFromNib(QWidget& owner, QWidget* content) {
    if (!content) return nullptr;
    pinToEdges(owner, *content);
    return content;
}

}  // namespace morlane
