#pragma once

#include <QFont>
#include <optional>
#include <string>

#include "ui-kit/ColorAsset.h"

namespace morlane {

// What one toast shows: an optional symbol, a title and an optional
// subtitle, in one of three layouts. A plain value; AlertToastView draws it.
struct AlertToast {
    enum class BannerAnimation { slide, pop };

    // A centred card (alert), a capsule near the top (hud) or a card at the
    // bottom (banner, which comes in with its animation).
    struct DisplayMode {
        enum class Kind { banner, alert, hud };
        Kind kind = Kind::hud;
        BannerAnimation animation = BannerAnimation::slide;  // banner only

        static DisplayMode banner(BannerAnimation animation) { return {Kind::banner, animation}; }
        static DisplayMode alert() { return {Kind::alert}; }
        static DisplayMode hud() { return {Kind::hud}; }
        bool operator==(const DisplayMode& other) const {
            return kind == other.kind && (kind != Kind::banner || animation == other.animation);
        }
    };

    enum class DismissMode { auto_, button };

    // The leading symbol and its tint.
    struct AlertType {
        enum class Kind { complete, error, systemImage, image, loading, regular };
        Kind kind = Kind::regular;
        std::string name;    // systemImage and image
        DynamicColor color;  // complete, error, systemImage and image

        static AlertType complete(DynamicColor color) { return {Kind::complete, {}, color}; }
        static AlertType error(DynamicColor color) { return {Kind::error, {}, color}; }
        static AlertType systemImage(std::string name, DynamicColor color) {
            return {Kind::systemImage, std::move(name), color};
        }
        static AlertType image(std::string name, DynamicColor color) {
            return {Kind::image, std::move(name), color};
        }
        static AlertType loading() { return {Kind::loading}; }
        static AlertType regular() { return {Kind::regular}; }

        // complete, error, systemImage or image: a type that carries a tint.
        bool hasPayload() const { return kind != Kind::loading && kind != Kind::regular; }
        bool operator==(const AlertType& other) const;
    };

    // Overrides of the look; an absent member takes the layout's default.
    struct AlertStyle {
        std::optional<DynamicColor> backgroundColor;
        std::optional<DynamicColor> titleColor;
        std::optional<DynamicColor> subTitleColor;
        std::optional<QFont> titleFont;
        std::optional<QFont> subTitleFont;
        bool operator==(const AlertStyle& other) const;
    };

    DisplayMode displayMode;
    DismissMode dismissMode = DismissMode::auto_;
    AlertType type;
    std::optional<std::string> title;
    std::optional<std::string> subTitle;
    std::optional<AlertStyle> style;
};

// Same named colour, or same fixed colour.
bool sameColor(const DynamicColor& a, const DynamicColor& b);

}  // namespace morlane
