#pragma once

#include "platform/Defaults.h"

namespace morlane {

// The user-defaults keys of cloud sync: one-time flags set once the private
// record zone exists and once its subscription is saved.
struct CloudDefaultsKeys {
    static DefaultsKey<bool> isPriZoneCreated() { return defaultsKey("isPriZoneCreated", false); }
    static DefaultsKey<bool> isPriZoneSubscribed() {
        return defaultsKey("isPriZoneSubscribed", false);
    }
};

}  // namespace morlane
