/*
 * Plays a cloud server and its clients within the process. One mutex guards the accounts, zones,
 * records and listeners, and the clients work on those maps directly. A write takes the zone's
 * next number and replaces the record, and a fetch returns the records numbered above its token.
 * Handlers are called after the mutex is released, because they may call back into the server and
 * the mutex is not recursive.
 */
#include "sync/MemoryCloud.h"

#include <algorithm>

#include "platform/Utf8.h"
#include "platform/Uuid.h"
#include "sync/CloudFieldsJson.h"

namespace morlane {

namespace {

CloudProblem unreachable() {
    return {CloudProblem::Kind::unreachable, "could not connect to server: Connection refused"};
}

// What PostgreSQL refuses in text and JSON: bytes that are no UTF-8, and NUL.
std::optional<std::string> refusal(const CloudWrite& write, std::string& fieldsJson) {
    // NUL is valid UTF-8, so it needs a test of its own.
    for (const auto* text : {&write.recordName, &write.recordType}) {
        if (!isValidUtf8(*text)) return "invalid byte sequence for encoding \"UTF8\"";
        if (text->find('\0') != std::string::npos)
            return "invalid byte sequence for encoding \"UTF8\": 0x00";
    }
    // The fields of a deletion are not encoded, so they cannot get it refused.
    try {
        fieldsJson = write.deleted ? "{}" : encodeCloudFields(write.fields);
    } catch (const CloudFieldsError& error) {
        return error.what();
    }
    if (fieldsJson.find("\\u0000") != std::string::npos)
        return "unsupported Unicode escape sequence: \\u0000 cannot be converted to text";
    return std::nullopt;
}

}  // namespace

// Adding a user again replaces the password.
void MemoryCloudServer::addUser(const std::string& user, const std::string& password) {
    std::lock_guard lock(mutex_);
    passwords_[user] = password;
}

void MemoryCloudServer::setReachable(bool reachable) {
    {
        std::lock_guard lock(mutex_);
        reachable_ = reachable;
    }
    // The lock is released first because loseListeners takes it too. The flag is already false, so
    // a handler that tries again at once is refused.
    if (!reachable) loseListeners();
}

int MemoryCloudServer::connectionAttempts() const {
    std::lock_guard lock(mutex_);
    return attempts_;
}

// Epoch, numbers and tombstones go with the records; a zone created afterwards starts at 0 with a
// new epoch.
void MemoryCloudServer::dropZone(const std::string& user, const std::string& zone) {
    std::lock_guard lock(mutex_);
    zones_.erase({user, zone});
}

// Records and numbers stay. Tokens of the old epoch expire, so clients must fetch from the start.
void MemoryCloudServer::renewEpoch(const std::string& user, const std::string& zone) {
    std::lock_guard lock(mutex_);
    if (auto found = zones_.find({user, zone}); found != zones_.end())
        found->second.epoch = makeUuidString();
}

// 0 stands for a missing zone as well as for one without changes.
std::int64_t MemoryCloudServer::lastNumber(const std::string& user, const std::string& zone) const {
    std::lock_guard lock(mutex_);
    auto found = zones_.find({user, zone});
    return found == zones_.end() ? 0 : found->second.lastNumber;
}

// A deleted record is still found, with `deleted` set; none means the name was never written in
// this zone.
std::optional<CloudRecordChange> MemoryCloudServer::record(const std::string& user,
                                                           const std::string& zone,
                                                           const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto found = zones_.find({user, zone});
    if (found == zones_.end()) return std::nullopt;
    auto stored = found->second.records.find(name);
    if (stored == found->second.records.end()) return std::nullopt;
    const auto& r = stored->second;
    return CloudRecordChange{{r.type, name, decodeCloudFields(r.fieldsJson)}, r.deleted, r.number};
}

std::size_t MemoryCloudServer::recordCount(const std::string& user, const std::string& zone) const {
    std::lock_guard lock(mutex_);
    auto found = zones_.find({user, zone});
    return found == zones_.end() ? 0 : found->second.records.size();
}

std::optional<CloudProblem> MemoryCloudServer::reach(const std::string& user,
                                                     const std::string& password) {
    std::lock_guard lock(mutex_);
    // Counted before any check, so refused attempts count too.
    ++attempts_;
    if (!reachable_) return unreachable();
    auto found = passwords_.find(user);
    if (found == passwords_.end() || found->second != password)
        return CloudProblem{CloudProblem::Kind::authentication,
                            "password authentication failed for user \"" + user + "\""};
    return std::nullopt;
}

// The shared pointers copied under the lock keep each listener's handlers alive through the call,
// even if it is unregistered meanwhile.
void MemoryCloudServer::notify(const std::string& user, const CloudPush& push) {
    std::vector<std::shared_ptr<Listener>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, listener] : listeners_)
            if (listener->user == user) targets.push_back(listener);
    }
    for (const auto& listener : targets)
        if (listener->handlers.push) listener->handlers.push(push);
}

void MemoryCloudServer::loseListeners() {
    std::map<std::uint64_t, std::shared_ptr<Listener>> lost;
    {
        std::lock_guard lock(mutex_);
        // The swap takes all listeners out at once, so each is told of the loss once. Their later
        // destructors erase an id that is gone, which does nothing.
        lost.swap(listeners_);
    }
    for (const auto& [id, listener] : lost)
        if (listener->handlers.lost) listener->handlers.lost(unreachable());
}

// Registered with the server until destroyed.
class MemoryCloudListener final : public CloudPushListener {
public:
    MemoryCloudListener(std::shared_ptr<MemoryCloudServer> server, std::uint64_t id)
        : server_(std::move(server)), id_(id) {}
    ~MemoryCloudListener() override {
        std::lock_guard lock(server_->mutex_);
        server_->listeners_.erase(id_);
    }

private:
    // Shared, so the mutex and the map still exist when the destructor needs them.
    std::shared_ptr<MemoryCloudServer> server_;
    std::uint64_t id_;
};

MemoryCloud::MemoryCloud(std::shared_ptr<MemoryCloudServer> server, std::string user,
                         std::string password)
    : server_(std::move(server)), user_(std::move(user)), password_(std::move(password)) {}

// The lock ends with this call, so callers take it again for their own work. Unlike reach, this
// checks no password and counts no attempt.
std::optional<CloudProblem> MemoryCloud::refusedCall() const {
    if (interrupted_) return CloudProblem{CloudProblem::Kind::interrupted, "sync is stopping"};
    std::lock_guard lock(server_->mutex_);
    if (!server_->reachable_) return unreachable();
    return std::nullopt;
}

std::optional<CloudProblem> MemoryCloud::checkAccount() {
    if (interrupted_) return CloudProblem{CloudProblem::Kind::interrupted, "sync is stopping"};
    return server_->reach(user_, password_);
}

std::optional<CloudProblem> MemoryCloud::createZone(const std::string& zone) {
    if (auto problem = refusedCall()) return problem;
    std::lock_guard lock(server_->mutex_);
    auto& zones = server_->zones_;
    // An existing zone keeps its epoch and records, so creating it twice changes nothing.
    if (!zones.contains({user_, zone})) zones[{user_, zone}] = {makeUuidString(), 0, {}};
    return std::nullopt;
}

CloudResult<CloudZoneChanges> MemoryCloud::fetchChanges(const std::string& zone,
                                                        const std::optional<CloudToken>& since,
                                                        std::size_t limit) {
    if (auto problem = refusedCall()) return *problem;
    std::lock_guard lock(server_->mutex_);
    auto found = server_->zones_.find({user_, zone});
    if (found == server_->zones_.end())
        return CloudProblem{CloudProblem::Kind::zoneNotFound, "zone " + zone + " does not exist"};
    const auto& z = found->second;
    // With the zone at 5, a token at 7 has expired, while one at 5 is valid and gets no records.
    if (since && (since->epoch != z.epoch || since->number > z.lastNumber))
        return CloudProblem{CloudProblem::Kind::tokenExpired, "the zone was made again"};
    const std::int64_t after = since ? since->number : 0;
    std::vector<std::pair<std::int64_t, const std::string*>> newer;
    // A record holds just its latest number: one written at 3 and again at 9 is returned once, as
    // 9.
    for (const auto& [name, r] : z.records)
        if (r.number > after) newer.emplace_back(r.number, &name);
    // The map is ordered by name, but a token can only resume by number. The name pointers stay
    // valid while the lock is held.
    std::sort(newer.begin(), newer.end());
    CloudZoneChanges changes;
    changes.moreComing = newer.size() > limit;
    if (changes.moreComing) newer.resize(limit);
    for (const auto& [number, name] : newer) {
        const auto& r = z.records.at(*name);
        changes.records.push_back(
            {{r.type, *name, decodeCloudFields(r.fieldsJson)}, r.deleted, r.number});
    }
    // With changes 3, 5 and 8 and a limit of 2, the first page ends with token 5 and the next
    // returns 8. The limit must be at least 1, since a cut page takes its token from its last
    // entry.
    changes.token = {z.epoch, changes.moreComing ? newer.back().first : z.lastNumber};
    return changes;
}

CloudResult<CloudModifyOutcome> MemoryCloud::modify(const std::string& zone,
                                                    const std::vector<CloudWrite>& writes) {
    if (auto problem = refusedCall()) return *problem;
    CloudModifyOutcome outcome;
    CloudPush push{zone, 0};
    {
        std::lock_guard lock(server_->mutex_);
        auto found = server_->zones_.find({user_, zone});
        if (found == server_->zones_.end())
            return CloudProblem{CloudProblem::Kind::zoneNotFound,
                                "zone " + zone + " does not exist"};
        auto& z = found->second;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            const auto& write = writes[i];
            // A record named again later in the batch is written once, last.
            const bool laterAgain =
                std::any_of(writes.begin() + static_cast<long>(i) + 1, writes.end(),
                            [&](const CloudWrite& w) { return w.recordName == write.recordName; });
            // From number 4, a batch A, B, A gives B number 5 and A number 6.
            if (laterAgain) continue;
            std::string json;
            if (auto reason = refusal(write, json)) {
                outcome.refused.push_back({write.recordName, *reason});
                // A refused write uses up no number and does not stop the others.
                continue;
            }
            // A deletion overwrites the record with a numbered tombstone instead of erasing it;
            // otherwise later fetches could not report it.
            z.records[write.recordName] = {write.recordType, json, ++z.lastNumber, write.deleted};
            outcome.written.push_back(write.recordName);
        }
        push.number = z.lastNumber;
        push.epoch = z.epoch;
        if (!outcome.written.empty()) outcome.number = push.number;
    }
    // One push covers the whole batch and carries its last number. It is sent outside the block
    // because notify takes the lock.
    if (!outcome.written.empty()) server_->notify(user_, push);
    return outcome;
}

std::unique_ptr<CloudPushListener> MemoryCloud::listen(CloudPushHandlers handlers) {
    if (auto problem = server_->reach(user_, password_)) {
        if (handlers.lost) handlers.lost(*problem);
        // The caller gets a listener object even on failure, after `lost` was called; this one is
        // registered nowhere.
        return std::make_unique<CloudPushListener>();
    }
    auto listener =
        std::make_shared<MemoryCloudServer::Listener>(MemoryCloudServer::Listener{user_, handlers});
    std::uint64_t id;
    {
        std::lock_guard lock(server_->mutex_);
        id = server_->nextListener_++;
        server_->listeners_[id] = listener;
    }
    // Registered before this call, so a change made from within the handler is already pushed.
    if (handlers.connected) handlers.connected();
    return std::make_unique<MemoryCloudListener>(server_, id);
}

void MemoryCloud::interrupt() {
    // Nothing clears the flag, so later calls on this client that check it are refused for good.
    interrupted_ = true;
}

}  // namespace morlane
