#pragma once

#include <QWidget>

#include "ui-kit/ColorAsset.h"

namespace morlane {

// A container that fills itself with its background colour, "system-white"
// unless told otherwise. A named colour is resolved at each paint, so the
// view follows the desktop between light and dark; with
// `usesDynamicBackgroundColor` off it paints nothing of its own.
class SystemContentView : public QWidget {
public:
    explicit SystemContentView(QWidget* parent = nullptr);

    bool usesDynamicBackgroundColor() const { return usesDynamicBackgroundColor_; }
    void setUsesDynamicBackgroundColor(bool uses);

    const DynamicColor& backgroundColor() const { return backgroundColor_; }
    // Stores the colour; it shows at the next paint.
    void setBackgroundColor(const DynamicColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool usesDynamicBackgroundColor_ = true;
    DynamicColor backgroundColor_;
};

}  // namespace morlane
