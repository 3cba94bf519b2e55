/*
 * Runs the store and cloud sync of one machine inside a test, with its main thread replaced by a
 * scheduler that the test drives. Settings go in through configure, then start connects store,
 * recorder and sync; saving, deleting and settling use the sync object and so need start first.
 * Posted work runs only when settle or the test lets it, so a change shows up after settling, not
 * on return from the call that made it. Pushes arrive in their own time, which is why eventually
 * repeats the settling until a condition holds.
 */
#include "tests/sync/SyncDevice.h"

#include <thread>

#include "store/ChatConversation.h"
#include "store/CloudPendingDeletes.h"
#include "store/Databasable.h"

namespace morlane::test {

namespace {

// Reads the first column of every row. std::get throws on a value that is not text, so the query
// must select a text column without nulls.
std::vector<std::string> column(AppDatabase& db, const std::string& sql) {
    return db.dbWriter().read([&](Connection& c) {
        auto statement = c.prepare(sql);
        std::vector<std::string> values;
        while (statement.step()) values.push_back(std::get<std::string>(statement.column(0)));
        return values;
    });
}

}  // namespace

void BusRecorder::handleCloudAction(const CloudAction& action) {
    std::lock_guard lock(mutex_);
    events_.push_back(action);
}

std::vector<bool> BusRecorder::accountAnswers() {
    std::lock_guard lock(mutex_);
    std::vector<bool> answers;
    for (const auto& event : events_)
        if (auto* account = std::get_if<CloudAction::AccountAvailable>(&event.event))
            answers.push_back(account->available);
    return answers;
}

// Hands out copies in order of arrival, so the last one carries the newest token and stays valid
// while more events come in.
std::vector<CloudAction::FetchComplete> BusRecorder::completes() {
    std::lock_guard lock(mutex_);
    std::vector<CloudAction::FetchComplete> found;
    for (const auto& event : events_)
        if (auto* complete = std::get_if<CloudAction::FetchComplete>(&event.event))
            found.push_back(*complete);
    return found;
}

// Takes no lock itself: completes() does, and locking a std::mutex twice on one thread is not
// allowed.
int BusRecorder::fetchCompletes() {
    return static_cast<int>(completes().size());
}

// The database can be opened in the initializer list because folder is declared before db and so
// already exists.
SyncDevice::SyncDevice(CloudSync::DatabaseFactory databases, CloudSync::Options options)
    : db(AppDatabase::open(folder / "gptv3.sqlite", SqliteFileVersion::v3)),
      databases_(std::move(databases)),
      options_(std::move(options)) {
    defaultAssistant.id = "1";
    defaultAssistant.name = "Assistant";
    defaultAssistant.createdAt = 1685548800;
    defaultAssistant.model = "gpt-3.5-turbo";
}

// Sync must stop before the members go. They are destroyed in reverse order, beginning with
// databaseChanges_, which the store's observer increments. Without a start there is no sync to
// stop.
SyncDevice::~SyncDevice() {
    if (sync) sync->stop();
}

void SyncDevice::configure(const CloudServerSettings& settings, const std::string& password) {
    settings.save(defaults);
    CloudServerSettings::savePassword(secrets, password);
}

// Both subscribers are in place before startSync, so the first events reach the store and the
// recorder. The store gets only a raw pointer to sync and does not own it.
void SyncDevice::start() {
    sync = CloudSync::make({scheduler, defaults, secrets, databases_}, options_);
    sync->subscribe(db);
    sync->subscribe(events);
    db->useCloud(sync.get(), defaultAssistant);
    db->setDatabaseChangesObserver([this] { ++databaseChanges_; });
    sync->startSync(db);
}

// Takes things down in reverse: sync stops, the store lets go of its raw pointer, and only then
// are both released and the file opened again. Settings, password and recorder are kept, so events
// from before the restart remain in the list.
void SyncDevice::restart() {
    sync->stop();
    db->useCloud(nullptr, defaultAssistant);
    sync.reset();
    db.reset();
    db = AppDatabase::open(folder / "gptv3.sqlite", SqliteFileVersion::v3);
    start();
}

// Worker and main thread can give each other work, so one pass is not enough: after running posted
// work the worker is waited for again, and only an idle worker with no posts pending counts as
// settled. Each wait gets just the time left; after 5 of 20 seconds that is 15. A limit of zero
// returns false without looking.
bool SyncDevice::settle(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!sync->waitUntilIdle(left)) return false;
        if (scheduler.pendingPosts() == 0) return true;
        scheduler.runPending();
    }
    return false;
}

// The instructions are derived from the name, so saving an id again under a new name changes both
// fields. Each file carries the assistant's id as its owner.
ChatAssistant SyncDevice::saveAssistant(const std::string& id, const std::string& name,
                                        const std::vector<std::string>& fileIds) {
    ChatAssistant assistant;
    assistant.id = id;
    assistant.name = name;
    assistant.model = "gpt-4";
    assistant.instructions = "Answer as " + name;
    assistant.createdAt = 1700000000;
    for (const auto& fileId : fileIds)
        assistant.files.push_back(std::make_shared<ChatAssistantFile>(
            ChatAssistantFile::make(fileId, id, ChatFileType::file, std::nullopt, fileId + ".pdf",
                                    ChatFileMode::none, std::nullopt, false)));
    assistant.saveWithFiles(*db, *sync);
    return assistant;
}

// Two steps, as the store call does not involve the sync object: first the local database, then
// the request to sync for the same record name.
void SyncDevice::deleteAssistant(const std::string& id) {
    CloudPendingDeletes::deleteRowAndRecord(*db, Table::chatAssistant, id);
    sync->deleteItem(CloudService::Database::privateZone,
                     CloudItem{Table::chatAssistant, cloudRecordName(Table::chatAssistant, id), {}},
                     {});
}

// Writes to the store only and makes no call to sync. The conversation refers to its assistant
// through promptId.
void SyncDevice::addConversation(const std::string& id, const std::string& assistantId) {
    ChatConversation conversation;
    conversation.id = id;
    conversation.promptId = assistantId;
    conversation.created = dateFromMilliseconds(1700000000000);
    Databasable<ChatConversation>::save(*db, conversation);
}

std::vector<std::string> SyncDevice::assistantIds() {
    return column(*db, "SELECT id FROM chatAssistant ORDER BY id");
}

std::optional<std::string> SyncDevice::assistantName(const std::string& id) {
    auto rows = Databasable<ChatAssistant>::fetchRecords(*db, "id", id);
    if (rows.empty()) return std::nullopt;
    return rows.front().name;
}

std::vector<std::string> SyncDevice::fileIds() {
    return column(*db, "SELECT id FROM chatAssistantFile ORDER BY id");
}

// ORDER BY 1 sorts the combined rows by the composed text, so the result does not depend on which
// table a row came from.
std::vector<std::string> SyncDevice::notInCloud() {
    return column(*db,
                  "SELECT 'chatAssistant:' || id FROM chatAssistant WHERE isInCloud = 0 UNION ALL "
                  "SELECT 'chatAssistantFile:' || id FROM chatAssistantFile WHERE isInCloud = 0 "
                  "ORDER BY 1");
}

// An empty string means either that the conversation is missing or that it has no assistant.
std::string SyncDevice::conversationAssistant(const std::string& conversationId) {
    auto rows = Databasable<ChatConversation>::fetchRecords(*db, "id", conversationId);
    return rows.empty() ? std::string() : rows.front().promptId;
}

// Every device settles before the condition is checked, so the condition sees finished work. The
// deadline is looked at only after the condition, so one that comes true in the last round still
// counts.
bool eventually(const std::vector<SyncDevice*>& devices, const std::function<bool()>& condition,
                std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        for (auto* device : devices)
            if (!device->settle(limit)) return false;
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Waiting for a push on its way through the server, not for time.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace morlane::test
