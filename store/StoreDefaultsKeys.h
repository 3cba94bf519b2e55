#pragma once

#include "platform/Defaults.h"

namespace morlane {

// True once the one-time copy of the old database into the current one has
// started on this installation: "com.veldarine.gpt.migrateDatabase".
inline const DefaultsKey<bool> migrateDatabaseKey = defaultsKey("migrateDatabase", false);

}  // namespace morlane
