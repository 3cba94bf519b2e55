#pragma once

#include <cstdint>

#include "platform/Defaults.h"
#include "shell/core/CornerOption.h"

namespace morlane {

// The user-defaults keys the shell reads and writes.
struct ShellDefaultsKeys {
    // Raw value of the corner that opens the panel (CornerOption).
    static DefaultsKey<std::int64_t> hotCorner() {
        return defaultsKey<std::int64_t>("hotCorner", 0);
    }
    // Set once the image cache has been cleared after an update.
    static DefaultsKey<bool> clearCache() { return defaultsKey("clearCache", false); }

    static CornerOption hotCornerOption(const Defaults& defaults) {
        return cornerOptionFromRaw(defaults.get(hotCorner()));
    }
};

}  // namespace morlane
