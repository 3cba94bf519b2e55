// Saving and deleting records: batches of `batchSize`, each written on the
// worker after whatever was queued before it, each reported on its own.

#include <set>

#include "platform/Console.h"
#include "store/AppDatabase.h"
#include "store/CloudPendingDeletes.h"
#include "sync/CloudSync.h"

namespace morlane {

namespace {

// Given back by modifyLater on the calling thread, and by runBatch on the worker when the account
// has gone since the batch was queued.
CloudFailure unavailable() {
    return {CloudFailure::Kind::unavailable, "the cloud account is not available"};
}

// Keeps the items' order. A deletion is sent with empty fields whatever the item holds, so its
// type and name are what identify it.
std::vector<CloudWrite> writesOf(const std::vector<CloudItem>& items, bool deleting) {
    std::vector<CloudWrite> writes;
    writes.reserve(items.size());
    for (const auto& item : items)
        writes.push_back({std::string(tableName(item.table)), item.recordName,
                          deleting ? CloudFields{} : item.fields, deleting});
    return writes;
}

}  // namespace

void CloudSync::updateItems(Database database, std::vector<CloudItem> items,
                            BatchCompletion completion) {
    if (database != Database::privateZone) {
        if (completion) completion(CloudFailure{CloudFailure::Kind::failed, "no such database"});
        return;
    }
    modifyLater(std::move(items), false, std::move(completion));
}

void CloudSync::deleteItems(Database database, std::vector<CloudItem> items,
                            BatchCompletion completion) {
    // Checked before the deletion is kept, so a call for another database leaves nothing pending.
    if (database != Database::privateZone) {
        if (completion) completion(CloudFailure{CloudFailure::Kind::failed, "no such database"});
        return;
    }
    // Kept before anything else, so the deletion outlives an unavailable
    // account or a crash and is sent first when sync can.
    if (auto db = store()) {
        // A store that cannot keep the deletion does not stop it: the error is printed and the
        // items still go to the cloud below.
        try {
            CloudPendingDeletes::add(*db, items);
        } catch (const DatabaseError& error) {
            consoleLine(std::string("删除失败:") + error.what());
        }
    }
    modifyLater(std::move(items), true, std::move(completion));
}

// One item makes one batch, so the completion runs once, with the item or with a failure.
void CloudSync::deleteItem(Database database, CloudItem item, ItemCompletion completion) {
    deleteItems(database, {item}, [item, completion](const CloudBatchResult& result) {
        if (!completion) return;
        if (const auto* failure = std::get_if<CloudFailure>(&result)) {
            completion(*failure);
            return;
        }
        // A batch that went through can still leave the item undeleted. It then stands in
        // `refused` with a reason, or in neither list, which gives "not deleted".
        const auto& batch = std::get<CloudBatch>(result);
        if (batch.items.empty())
            completion(
                CloudFailure{CloudFailure::Kind::failed,
                             batch.refused.empty() ? "not deleted" : batch.refused.front().reason});
        else
            completion(batch.items.front());
    });
}

// The completion runs once for each batch, not once for the call: were batchSize 100, 250 items
// would report three times, for 100, 100 and 50.
void CloudSync::modifyLater(std::vector<CloudItem> items, bool deleting,
                            BatchCompletion completion) {
    if (!available_) {
        if (completion) completion(unavailable());
        return;
    }
    if (items.empty()) {
        if (completion) completion(CloudBatch{});
        return;
    }
    for (std::size_t first = 0; first < items.size(); first += batchSize) {
        const auto last = std::min(items.size(), first + batchSize);
        // Moving empties the items but not the vector, so its size still bounds the loop.
        std::vector<CloudItem> batch(std::make_move_iterator(items.begin() + long(first)),
                                     std::make_move_iterator(items.begin() + long(last)));
        // Each job has its own copy of the completion, as several batches share it. The bare
        // `this` means the object must outlive the queued jobs.
        worker_.post([this, batch = std::move(batch), deleting, completion] {
            const auto result = runBatch(batch, deleting);
            if (completion) completion(result);
        });
    }
}

// Runs on the worker, from modifyLater's jobs or from sendPendingDeletes inside a chain.
CloudBatchResult CloudSync::runBatch(const std::vector<CloudItem>& items, bool deleting) {
    if (!available_ || !database_) return unavailable();
    auto result = database_->modify(std::string(zoneName), writesOf(items, deleting));
    if (const auto* problem = std::get_if<CloudProblem>(&result)) {
        consoleLine((deleting ? "删除失败:" : "更新失败:") + problem->message);
        if (problem->kind == CloudProblem::Kind::unreachable) goOffline(*problem);
        if (problem->kind == CloudProblem::Kind::zoneNotFound) {
            // The next fetch makes the zone again and sends everything back.
            services_.defaults.set(CloudDefaultsKeys::isPriZoneCreated(), false);
            // This only queues a chain, which runs after the present job and not within it.
            requestFetch();
        }
        // The kind matters to sendPendingDeletes: `unavailable` ends the chain, while `failed`
        // lets the fetch go on.
        return CloudFailure{problem->kind == CloudProblem::Kind::unreachable
                                ? CloudFailure::Kind::unavailable
                                : CloudFailure::Kind::failed,
                            problem->message};
    }
    const auto& outcome = std::get<CloudModifyOutcome>(result);
    // onPush erases this number when a push carries it and returns, so that push starts no fetch.
    if (outcome.number > 0) ownPushes_.insert(outcome.number);
    const std::set<std::string> written(outcome.written.begin(), outcome.written.end());
    CloudBatch batch;
    batch.refused = outcome.refused;
    // Matched by name, so items A, B, A are all three reported when A and B were written.
    for (const auto& item : items)
        if (written.contains(item.recordName)) batch.items.push_back(item);
    // Only deletions the cloud took are forgotten; refused ones stay kept.
    if (deleting) {
        if (auto db = store()) {
            try {
                CloudPendingDeletes::remove(*db, batch.items);
            } catch (const DatabaseError& error) {
                consoleLine(std::string("删除失败:") + error.what());
            }
        }
    }
    return batch;
}

}  // namespace morlane
