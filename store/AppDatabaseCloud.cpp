// The store's side of cloud sync: collecting a fetch's events, merging them
// when it completes, and uploading the rows not yet in the cloud.

#include <algorithm>

#include "platform/Console.h"
#include "store/AppDatabase.h"
#include "store/AppDatabaseCloudState.h"
#include "store/CloudMerge.h"
#include "store/CloudPendingDeletes.h"
#include "store/CloudService.h"
#include "store/Databasable.h"

namespace morlane {

// Defined here because deleting the unique_ptr's CloudState needs the complete type, which the
// public header only declares.
AppDatabase::~AppDatabase() = default;

void AppDatabase::useCloud(CloudService* cloud, const ChatAssistant& defaultAssistant) {
    std::lock_guard lock(cloud_->mutex);
    cloud_->cloud = cloud;
    cloud_->defaultAssistant = defaultAssistant;
}

void AppDatabase::setDatabaseChangesObserver(std::function<void()> observer) {
    std::lock_guard lock(cloud_->mutex);
    cloud_->observer = std::move(observer);
}

void AppDatabase::handleCloudAction(const CloudAction& action) {
    if (auto change = std::get_if<CloudAction::Change>(&action.event)) {
        std::lock_guard lock(cloud_->mutex);
        cloud_->collected.add(*change);
    } else if (auto deletion = std::get_if<CloudAction::Delete>(&action.event)) {
        std::lock_guard lock(cloud_->mutex);
        cloud_->collected.add(*deletion);
    } else if (std::holds_alternative<CloudAction::FetchComplete>(action.event)) {
        // Called without holding the lock: applyCloudChanges locks the same mutex, which one
        // thread must not lock twice.
        applyCloudChanges(action);
    }
}

void AppDatabase::applyCloudChanges(const CloudAction& action) {
    const auto& complete = std::get<CloudAction::FetchComplete>(action.event);
    CloudChangeSet changes;
    std::function<void()> observer;
    ChatAssistant defaultAssistant;
    {
        std::lock_guard lock(cloud_->mutex);
        // Swapping empties the shared set in one step, so events that arrive during the merge
        // collect for the next one. The merge and the observer then run without the lock, and the
        // observer may call pendingChanges without blocking itself.
        std::swap(changes, cloud_->collected);
        observer = cloud_->observer;
        if (cloud_->defaultAssistant) defaultAssistant = *cloud_->defaultAssistant;
        // A freshly constructed ChatAssistant has a random UUID as its id, so the fixed id is set
        // here even when useCloud was never called.
        defaultAssistant.id = std::string(ChatAssistant::defaultAssistantId);
    }
    // A fetch without changes is still merged when it carries a token or began from the start; the
    // observer stays silent in that case.
    if (!changes.empty() || complete.token || complete.fromStart) {
        try {
            const auto report = mergeCloudChanges(*this, changes, complete, defaultAssistant);
            for (const auto& line : report.skipped) consoleLine("Cloud change left out: " + line);
            if (!changes.empty() && observer) observer();
        } catch (const DatabaseError& error) {
            // Nothing of it was kept, the token included: the next fetch
            // brings the same changes again.
            consoleLine(std::string("数据库save失败:") + error.what());
        }
    }
    // Runs even when the merge failed or was skipped, so rows left unmarked by an earlier failed
    // upload get another try after each complete fetch.
    uploadRowsNotInCloud();
}

namespace {

// Whether the stored row of the record still reads as the uploaded copy.
template <class Record>
bool rowHolds(Connection& c, const CloudItem& uploaded) {
    // A record name is the table name, one separator character and the id. For chatAssistant the
    // table name has 13 characters, so the id begins at offset 14.
    const auto id = uploaded.recordName.substr(tableName(uploaded.table).size() + 1);
    const auto rows = fetchRecordsWhere<Record>(c, "id", id);
    // A row deleted since the upload gives no match and counts as not held.
    return rows.size() == 1 && rows.front().cloudItem().fields == uploaded.fields;
}

bool rowHolds(Connection& c, const CloudItem& uploaded) {
    switch (uploaded.table) {
        case Table::chatAssistant:
            return rowHolds<ChatAssistant>(c, uploaded);
        case Table::chatAssistantFile:
            return rowHolds<ChatAssistantFile>(c, uploaded);
        default:
            return false;
    }
}

}  // namespace

std::vector<CloudItem> AppDatabase::markRowsInCloud(Table table,
                                                    const std::vector<CloudItem>& uploaded) {
    std::vector<CloudItem> released;
    try {
        // The comparison and the update share one transaction, so no other write can change a row
        // between them.
        dbWriter_->write([&](Connection& c) {
            std::vector<std::string> names;
            const auto sql = "UPDATE " + quotedIdentifier(tableName(table)) +
                             " SET \"isInCloud\" = 1 WHERE \"id\" = ?";
            for (const auto& item : uploaded) {
                // Noted before the check on purpose: the record did reach the cloud, so deletions
                // waiting for it may go even if its row was edited meanwhile and stays unmarked.
                names.push_back(item.recordName);
                if (item.table != table || !rowHolds(c, item)) continue;
                auto update = c.cached(sql);
                update.bind(1, item.recordName.substr(tableName(table).size() + 1));
                update.run();
            }
            released = CloudPendingDeletes::release(c, names);
        });
    } catch (const DatabaseError& error) {
        consoleLine(std::string("Marking uploaded rows failed: ") + error.what());
        // The list may already be filled when the transaction fails, so it is dropped rather than
        // returned: its deletions must not be sent if their release was not stored.
        return {};
    }
    return released;
}

void AppDatabase::sendReleasedDeletions(CloudService& cloud, std::vector<CloudItem> released) {
    if (!released.empty())
        cloud.deleteItems(CloudService::Database::privateZone, std::move(released), {});
}

void AppDatabase::uploadRowsNotInCloud() {
    CloudService* cloud;
    {
        std::lock_guard lock(cloud_->mutex);
        cloud = cloud_->cloud;
    }
    if (!cloud) return;
    // Assistants first, so that a file never reaches another machine before
    // its assistant can.
    uploadNotInCloud<ChatAssistant>(*cloud);
    uploadNotInCloud<ChatAssistantFile>(*cloud);
}

template <class Record>
void AppDatabase::uploadNotInCloud(CloudService& cloud) {
    auto rows = Databasable<Record>::fetchRecords(*this, "isInCloud", "0");
    if (rows.empty()) return;
    std::vector<CloudItem> items;
    for (auto& row : rows) {
        // Only the fetched copy changes; the stored row stays 0 until markRowsInCloud confirms the
        // upload.
        row.isInCloud = true;
        items.push_back(row.cloudItem());
    }
    constexpr Table table = RecordTraits<Record>::table;
    // The callback holds the store weakly, so a pending upload does not keep it alive. If the
    // store is gone by then, nothing is marked. This needs a store owned by a shared_ptr;
    // otherwise the weak pointer is empty from the start.
    cloud.updateItems(
        CloudService::Database::privateZone, std::move(items),
        [weak = weak_from_this(), &cloud](const CloudBatchResult& result) {
            if (const auto* failure = std::get_if<CloudFailure>(&result)) {
                consoleLine("上传ChatPrompts失败:" + failure->message);
                return;
            }
            const auto& batch = std::get<CloudBatch>(result);
            for (const auto& refused : batch.refused)
                consoleLine("Cloud refused record " + refused.recordName + ": " + refused.reason);
            auto self = weak.lock();
            if (!self || batch.items.empty()) return;
            sendReleasedDeletions(cloud, self->markRowsInCloud(table, batch.items));
        });
}

std::size_t AppDatabase::pendingChanges(Table table) const {
    std::lock_guard lock(cloud_->mutex);
    // Drops to zero as soon as a merge takes the set, before its rows are written.
    return cloud_->collected.changes(table);
}

std::size_t AppDatabase::pendingDeletions(Table table) const {
    std::lock_guard lock(cloud_->mutex);
    return cloud_->collected.deletions(table);
}

}  // namespace morlane
