#pragma once

#include <QWidget>

#include "ui-kit/ColorAsset.h"

namespace morlane {

// A filled box with a hairline border and rounded corners, for grouping
// content: a container whose fill colour can be set.
class BoxView : public QWidget {
public:
    explicit BoxView(QWidget* parent = nullptr);

    QColor backgroundColor() const { return fill_.resolve(); }
    void setBackgroundColor(const DynamicColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    DynamicColor fill_;
};

}  // namespace morlane
