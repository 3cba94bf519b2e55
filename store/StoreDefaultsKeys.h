#pragma once

#include "platform/Defaults.h"

namespace morlane {

// True once the one-time copy of the old database into the current one has
// run to its end on this installation: "com.veldarine.gpt.migrateDatabase".
inline const DefaultsKey<bool> migrateDatabaseKey = defaultsKey("migrateDatabase", false);

// What the one-time copy had to leave out of the old file, in a sentence for
// the user; kept until the user has been told, then removed.
inline const DefaultsKey<std::string> oldFileCopyNoticeKey = defaultsKey("oldFileCopyLeftOut", "");

}  // namespace morlane
