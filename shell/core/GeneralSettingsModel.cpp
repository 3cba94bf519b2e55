#include "shell/core/GeneralSettingsModel.h"
#include "engine/Notifications.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "engine/ChatDefaultsKeys.h"
#include "platform/NotificationCenter.h"
#include "shell/core/PendingSaves.h"
#include "shell/core/SettingsNotifications.h"
#include "shell/core/ShellDefaultsKeys.h"

namespace morlane {

namespace {

std::optional<std::int64_t> decimalInteger(std::string_view text) {
    const bool plus = text.starts_with('+');
    if (plus) text.remove_prefix(1);
    if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

GeneralSettingsModel::GeneralSettingsModel(Defaults& defaults, NotificationCenter& notifications,
                                           Scheduler& scheduler, PendingSaves* pendingSaves)
    : defaults_(defaults),
      notifications_(notifications),
      pendingSaves_(pendingSaves),
      debouncer_(scheduler, 1.0) {}

CornerOption GeneralSettingsModel::corner() const {
    return ShellDefaultsKeys::hotCornerOption(defaults_);
}

void GeneralSettingsModel::chooseCorner(std::string_view identifier) {
    const auto value = decimalInteger(identifier);
    if (!value) return;
    defaults_.set(ShellDefaultsKeys::hotCorner(), *value);
    notifications_.post(SettingsNotifications::hotCornerSettingChanges);
}

std::int64_t GeneralSettingsModel::fontSize() const {
    return defaults_.get(ChatDefaultsKeys::fontSize());
}

std::int64_t GeneralSettingsModel::moveFontSlider(double value) {
    // A slider never gives more than a few hundred, but the cast must not
    // be undefined for whatever arrives.
    constexpr double limit = 1e15;
    const std::int64_t size =
        std::isfinite(value)
            ? static_cast<std::int64_t>(std::clamp(std::trunc(value), -limit, limit))
            : 0;
    // The timer and the quit share one save: whichever comes first stores
    // the size, the other finds it done.
    auto save = std::make_shared<FontSizeSave>();
    auto store = [save, &defaults = defaults_, &notifications = notifications_, size] {
        if (std::exchange(save->done, true)) return;
        save->registration.cancel();
        defaults.set(ChatDefaultsKeys::fontSize(), size);
        notifications.post(Notifications::fontSizeSettingChanges, size);
    };
    // A newer movement replaces this one: its registration goes with it.
    if (pendingSaves_) save->registration = pendingSaves_->add(store);
    if (lastSave_) lastSave_->registration.cancel();
    lastSave_ = save;
    debouncer_.call(false, store);
    return size;
}

}  // namespace morlane
