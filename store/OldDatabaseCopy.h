#pragma once

#include <memory>

#include "platform/Defaults.h"
#include "platform/Scheduler.h"
#include "store/AppDatabase.h"
#include "store/BundleTexts.h"
#include "store/CloudService.h"

namespace morlane {

// What opening the database files needs from the rest of the program.
struct StoreServices {
    CloudService& cloud;
    Defaults& defaults;
    const BundleTexts& bundle;
    Scheduler& scheduler;
};

// For the current file, on every launch: subscribes it to cloud-sync events;
// then, once per installation, copies the old file's icons, prompts (as
// assistants), conversations and messages into it and, 3 s later on the main
// thread, uploads the new assistants. Does nothing for the old file.
//
// The flag "migrateDatabase" is set only when every step has run, so a copy
// that fails as a whole is tried again on the next launch; rows are written
// by update-or-insert, so a second run changes nothing that came across. A
// single row that cannot be written is reported and skipped. Conversations
// whose prompt did not become an assistant go to the default assistant.
void migrateV1ToV3(const std::shared_ptr<AppDatabase>& database, AppDatabase& oldFile,
                   const StoreServices& services);

// The two files as the program uses them: the old one opened and migrated,
// then the current one opened, migrated and filled from the old one. Any
// failure to open stops the program.
struct OpenedDatabases {
    std::shared_ptr<AppDatabase> v1;
    std::shared_ptr<AppDatabase> v3;
};
OpenedDatabases openDatabases(const StoreServices& services);

}  // namespace morlane
