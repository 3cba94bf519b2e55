/*
 * Adds only a cursor to QLabel; text and links work as there.
 */
#include "ui-kit/HyperlinkTextField.h"

namespace morlane {

HyperlinkTextField::HyperlinkTextField(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
}

}  // namespace morlane
