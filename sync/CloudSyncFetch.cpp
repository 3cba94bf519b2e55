// Fetching the zone's changes: one chain at a time, deletions made here sent
// first, the changes published for the store, and the token it stored read
// back.

#include "platform/Console.h"
#include "store/AppDatabase.h"
#include "store/CloudPendingDeletes.h"
#include "store/Databasable.h"
#include "sync/CloudRecordEvents.h"
#include "sync/CloudSync.h"

namespace morlane {

void CloudSync::fetchZoneChanges() {
    requestFetch();
}

void CloudSync::requestFetch() {
    // A request while one waits is already answered by it.
    if (fetchQueued_.exchange(true)) return;
    worker_.post([this] {
        fetchQueued_ = false;
        runChain();
    });
}

void CloudSync::onPush(const CloudPush& push) {
    if (push.zone != zoneName) return;
    if (ownPushes_.erase(push.number) > 0) return;
    // A push at or below what was fetched brings nothing new (a stale or a
    // forged one); one of another epoch says the zone was made again.
    const auto token = cachedToken();
    if (token && push.number <= token->number &&
        (push.epoch.empty() || push.epoch == token->epoch)) {
        if (options_.debugLog)
            options_.debugLog("Cloud push ignored: change " + std::to_string(push.number) +
                              " was fetched already");
        return;
    }
    requestFetch();
}

void CloudSync::loadChangeToken() {
    auto db = store();
    if (!db) return;
    auto rows = Databasable<CloudTokenItem>::fetchRecords(*db, "zoneName", std::string(zoneName));
    if (rows.empty())
        tokenCache_.reset();
    else
        tokenCache_ = std::move(rows.front());
}

std::optional<CloudToken> CloudSync::cachedToken() const {
    if (!tokenCache_ || !tokenCache_->tokenData) return std::nullopt;
    return CloudToken::decode(*tokenCache_->tokenData);
}

void CloudSync::runChain() {
    if (!available_ || !database_ || !store()) return;
    isLoading_ = true;
    if (!sendPendingDeletes()) {
        isLoading_ = false;
        return;
    }
    auto token = cachedToken();
    bool fromStart = !token;
    bool startedAgain = false;
    while (true) {
        auto result = database_->fetchChanges(std::string(zoneName), token, options_.fetchLimit);
        if (auto* problem = std::get_if<CloudProblem>(&result)) {
            using Kind = CloudProblem::Kind;
            if (!startedAgain && problem->kind == Kind::zoneNotFound) {
                // Made again here; every machine's tokens have expired.
                services_.defaults.set(CloudDefaultsKeys::isPriZoneCreated(), false);
                services_.defaults.set(CloudDefaultsKeys::isPriZoneSubscribed(), false);
                if (!createZoneIfNeeded()) break;
            }
            if (!startedAgain &&
                (problem->kind == Kind::zoneNotFound || problem->kind == Kind::tokenExpired)) {
                startedAgain = true;
                token.reset();
                fromStart = true;
                continue;
            }
            consoleLine("recordZoneFetchResultBlock异常:" + problem->message);
            if (problem->kind == Kind::unreachable) goOffline(*problem);
            break;
        }
        auto& changes = std::get<CloudZoneChanges>(result);
        for (const auto& change : changes.records) publishRecord(change);
        token = changes.token;
        if (changes.moreComing) continue;
        bus_.publish(CloudAction{
            CloudAction::FetchComplete{std::string(zoneName), token->encode(), fromStart}});
        // The store wrote the token with the changes, or neither.
        loadChangeToken();
        // Deletions the merge decided on (a prompt whose assistant is there).
        sendPendingDeletes();
        break;
    }
    isLoading_ = false;
}

void CloudSync::publishRecord(const CloudRecordChange& change) {
    const auto event = change.deleted
                           ? deleteEvent(change.record.recordType, change.record.recordName)
                           : changeEvent(change.record);
    if (event.action)
        bus_.publish(*event.action);
    else if (event.unreadable)
        consoleLine("Cloud record left out: " + event.diagnostic);
    else if (!event.diagnostic.empty() && options_.debugLog)
        options_.debugLog(event.diagnostic);
}

bool CloudSync::sendPendingDeletes() {
    std::vector<CloudItem> pending;
    try {
        pending = CloudPendingDeletes::ready(*store());
    } catch (const DatabaseError& error) {
        consoleLine(std::string("读取异常:") + error.what());
        return true;
    }
    for (std::size_t first = 0; first < pending.size(); first += batchSize) {
        const auto last = std::min(pending.size(), first + batchSize);
        const std::vector<CloudItem> batch(pending.begin() + long(first),
                                           pending.begin() + long(last));
        const auto result = runBatch(batch, true);
        if (const auto* failure = std::get_if<CloudFailure>(&result))
            return failure->kind != CloudFailure::Kind::unavailable;
    }
    return true;
}

}  // namespace morlane
