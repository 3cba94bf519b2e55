#pragma once

#include <gtest/gtest.h>

#include "platform/InMemoryDefaults.h"
#include "store/OldDatabaseCopy.h"
#include "tests/store/StoreDoubles.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TempDir.h"

namespace morlane::test {

// The database files' folder under a temporary home and Documents folder,
// and the services a launch opens the files with: the default icon's
// picture, a cloud that records what it is asked, defaults in memory.
class StoreFilesFixture : public ::testing::Test {
protected:
    StoreFilesFixture() { bundle.resources["icon-chatgpt.png"] = "file:///opt/icon-chatgpt.png"; }

    StoreServices services() { return StoreServices{cloud, defaults, bundle, scheduler}; }

    TempDir temp;
    ScopedEnv home{"HOME", temp.path().string()};
    ScopedEnv documents{"XDG_DOCUMENTS_DIR", (temp.path() / "Documents").string()};
    RecordingCloudService cloud;
    InMemoryDefaults defaults;
    FixedBundleTexts bundle;
    ManualScheduler scheduler;
};

}  // namespace morlane::test
