// A device in a process of its own, for the test that kills one in the
// middle of a batch:
//     morlane_sync_device FILE HOST PORT DATABASE USER PASSWORD ID...
// stores an assistant for each id that FILE lacks, starts sync on FILE and
// exits 0 once every stored assistant is marked as in the cloud (1 when
// that takes more than a minute).

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/InMemoryDefaults.h"
#include "platform/InMemorySecretStore.h"
#include "store/AppDatabase.h"
#include "store/ChatAssistant.h"
#include "store/Databasable.h"
#include "sync/CloudSync.h"
#include "tests/support/ManualScheduler.h"

using namespace morlane;

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s FILE HOST PORT DATABASE USER PASSWORD ID...\n", argv[0]);
        return 2;
    }
    test::ManualScheduler scheduler;
    InMemoryDefaults defaults;
    InMemorySecretStore secrets;
    CloudServerSettings{argv[2], std::stoll(argv[3]), argv[4], argv[5]}.save(defaults);
    CloudServerSettings::savePassword(secrets, std::string(argv[6]));

    auto db = AppDatabase::open(argv[1], SqliteFileVersion::v3);
    ChatAssistant fallback;
    fallback.id = "1";
    for (int i = 7; i < argc; ++i) {
        if (!Databasable<ChatAssistant>::fetchRecords(*db, "id", argv[i]).empty()) continue;
        ChatAssistant assistant;
        assistant.id = argv[i];
        assistant.name = std::string("Assistant ") + argv[i];
        Databasable<ChatAssistant>::save(*db, assistant);
    }

    auto sync = CloudSync::make({scheduler, defaults, secrets, CloudSync::postgres()});
    sync->subscribe(db);
    db->useCloud(sync.get(), fallback);
    sync->startSync(db);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        sync->waitUntilIdle(std::chrono::milliseconds(50));
        scheduler.runPending();
        if (Databasable<ChatAssistant>::fetchRecords(*db, "isInCloud", "0").empty()) {
            sync->stop();
            return 0;
        }
    }
    sync->stop();
    return 1;
}
