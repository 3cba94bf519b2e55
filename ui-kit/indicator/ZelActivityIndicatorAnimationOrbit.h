#pragma once

#include <initializer_list>

#include "ui-kit/indicator/ZelActivityIndicatorAnimationDelegate.h"

namespace morlane {

// A pulsing core with two expanding halos and a satellite circling it. Only
// the width counts: the figure is centred on the container's centre.
class ZelActivityIndicatorAnimationOrbit final : public ZelActivityIndicatorAnimationDelegate {
public:
    void setUpAnimation(IndicatorLayer& layer, QSizeF size, const QColor& color) override;

    static constexpr double duration = 1.9;
    static constexpr double satelliteCoreRatio = 0.25;
    static constexpr double distanceRatio = 1.5;

    // Worked out again at each set-up.
    double coreSize() const { return coreSize_; }
    double satelliteSize() const { return satelliteSize_; }

private:
    void addHalo(IndicatorLayer& layer, const QColor& color, double scaleHold,
                 std::initializer_list<double> scales, std::initializer_list<double> fadeTimes,
                 std::initializer_list<double> fades) const;
    void addCore(IndicatorLayer& layer, const QColor& color) const;
    void addSatellite(IndicatorLayer& layer, double width, const QColor& color) const;

    double coreSize_ = 0;
    double satelliteSize_ = 0;
};

}  // namespace morlane
