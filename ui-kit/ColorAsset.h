#pragma once

#include <QColor>
#include <mutex>
#include <string>

#include "ui-kit/ColorScheme.h"

namespace morlane {

// A named colour of the application, with a value for each scheme. The name
// is looked up in the colour table once, on the first read, and kept; a name
// the table lacks is a packaging fault and stops the program with "Unable to
// load color asset named <name>.". Reads give the value for the scheme asked
// for, or for the application's current one, so a view that reads at paint
// time follows the desktop between light and dark. Safe from any thread
// (the current scheme itself is read on the main thread).
class ColorAsset {
public:
    explicit ColorAsset(std::string name) : name_(std::move(name)) {}
    ColorAsset(const ColorAsset&) = delete;
    ColorAsset& operator=(const ColorAsset&) = delete;

    const std::string& name() const { return name_; }
    QColor color() const { return color(currentColorScheme()); }
    QColor color(ColorScheme scheme) const;

private:
    void load() const;

    std::string name_;
    mutable std::once_flag once_;
    mutable QColor light_;
    mutable QColor dark_;
};

// A colour as views hold it: a named colour, followed between schemes, or a
// fixed one.
class DynamicColor {
public:
    DynamicColor() = default;
    DynamicColor(const ColorAsset& named) : named_(&named) {}
    DynamicColor(QColor fixed) : fixed_(fixed) {}

    QColor resolve() const { return named_ ? named_->color() : fixed_; }
    const ColorAsset* named() const { return named_; }

private:
    const ColorAsset* named_ = nullptr;
    QColor fixed_;
};

}  // namespace morlane
