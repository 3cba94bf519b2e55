#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/Debouncer.h"
#include "platform/Cancellable.h"
#include "shell/core/CornerOption.h"

namespace morlane {

class Defaults;
class NotificationCenter;
class PendingSaves;
class Scheduler;

// What the general pane does with its values, without the widgets: the hot
// corner is stored and announced the moment it is chosen (the same corner
// again included); the font size is stored and announced once the slider
// has rested for a second. Main thread.
class GeneralSettingsModel {
public:
    // A font size still waiting for its second is registered with
    // `pendingSaves` (when given), so quitting stores it first.
    GeneralSettingsModel(Defaults& defaults, NotificationCenter& notifications,
                         Scheduler& scheduler, PendingSaves* pendingSaves = nullptr);

    // The stored corner; a value outside 0…4 reads as none.
    CornerOption corner() const;
    // A chosen item's identifier: a decimal integer (optional sign) is
    // stored in "hotCorner" as it is and announced; anything else does
    // nothing.
    void chooseCorner(std::string_view identifier);

    std::int64_t fontSize() const;
    // The slider's value without its fraction, shown at once by the pane;
    // stored and announced (as std::int64_t) 1 s after the last movement,
    // even when the pane has gone by then.
    std::int64_t moveFontSlider(double value);

private:
    Defaults& defaults_;
    NotificationCenter& notifications_;
    // A font size waiting to be stored, shared by its timer and the quit.
    struct FontSizeSave {
        bool done = false;
        Cancellable registration;
    };

    PendingSaves* pendingSaves_;
    std::shared_ptr<FontSizeSave> lastSave_;
    Debouncer debouncer_;
};

}  // namespace morlane
