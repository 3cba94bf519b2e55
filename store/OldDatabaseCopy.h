#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// For the current file, on every launch: subscribes it to cloud-sync events
// and gives it the service for its uploads (which must outlive it);
// then, once per installation, copies the old file's icons, prompts (as
// assistants), conversations and messages into it and, 3 s later on the main
// thread, uploads the new assistants. Does nothing for the old file, and
// copies nothing without one.
//
// The copy is one transaction of the current file: it comes across whole or
// not at all. A row that cannot be read or written is left out and counted,
// and the rest comes across; what was left out waits in the defaults for
// the user to be told (a notice of `openDatabases`). The flag
// "migrateDatabase" is set once the copy has committed, with rows left out
// or without, and the copy never runs again; a copy that fails as a whole
// (the old file lacks a table) is tried again on the next launch. Only rows
// the current file lacks are written. Conversations whose prompt did not
// become an assistant go to the default assistant.
void migrateV1ToV3(const std::shared_ptr<AppDatabase>& database, AppDatabase* oldFile,
                   const StoreServices& services);

// Something the user should hear about the database files once, at start.
struct StartupNotice {
    enum class Kind {
        // The file holds migrations of a newer release of the program.
        newerVersion,
        // The old file could not be opened before its one-time copy.
        oldFileUnreadable,
        // The one-time copy left rows of the old file out; told until
        // `startupNoticeShown` says the user has seen it.
        rowsLeftOut,
    };
    Kind kind;
    std::filesystem::path file;
    // In English, naming the file or the error.
    std::string text;
};

// The two files as the program uses them: the old one opened and migrated,
// then the current one opened, migrated and filled from the old one. A
// current file that cannot be opened (read-only ones included) stops the
// program naming the file; the old one never does: without it `v1` is empty
// and the copy waits for a later start. Notices are also written to the
// console.
struct OpenedDatabases {
    std::shared_ptr<AppDatabase> v1;
    std::shared_ptr<AppDatabase> v3;
    std::vector<StartupNotice> notices;
};
OpenedDatabases openDatabases(const StoreServices& services);

// The user has been shown the notice: a notice that would otherwise come
// back at every start (rows the copy left out) is not told again.
void startupNoticeShown(const StartupNotice& notice, Defaults& defaults);

}  // namespace morlane
