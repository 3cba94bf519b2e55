#pragma once

#include <QLabel>

namespace morlane {

// A text that acts as a link: the pointing-hand cursor over all of it.
class HyperlinkTextField : public QLabel {
public:
    explicit HyperlinkTextField(QWidget* parent = nullptr);
};

}  // namespace morlane
