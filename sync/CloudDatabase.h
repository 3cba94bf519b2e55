#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "store/CloudService.h"
#include "store/Cloudable.h"
#include "sync/CloudToken.h"

namespace morlane {

// Why the cloud database could not do what was asked.
struct CloudProblem {
    enum class Kind {
        // The server cannot be reached: down, no network, or its TLS
        // certificate is not trusted. Worth trying again later.
        unreachable,
        // The user name or the password was refused.
        authentication,
        // The tables are missing and this user may not make them.
        schema,
        // The zone does not exist (any more).
        zoneNotFound,
        // The token belongs to an earlier life of the zone.
        tokenExpired,
        // Any other refusal of the server, in its own words.
        server,
        // The call was interrupted because sync is stopping.
        interrupted,
    };
    Kind kind;
    std::string message;

    bool operator==(const CloudProblem&) const = default;
};

template <class T>
using CloudResult = std::variant<T, CloudProblem>;

// One record as the zone keeps it: its fields, or a deletion (no fields).
struct CloudRecordChange {
    CloudRecord record;
    bool deleted = false;
    std::int64_t number = 0;
};

// The changes of a zone after a token, oldest first.
struct CloudZoneChanges {
    std::vector<CloudRecordChange> records;
    // Resumes after the last record returned.
    CloudToken token;
    bool moreComing = false;
};

// One record of a batch to save, or to delete (its fields are ignored).
struct CloudWrite {
    std::string recordType;
    std::string recordName;
    CloudFields fields;
    bool deleted = false;
};

// What a batch did: the records written, in batch order, and those the
// server refused, each named with the reason.
struct CloudModifyOutcome {
    std::vector<std::string> written;
    std::vector<RefusedRecord> refused;
    // The number the batch's push carries; 0 when nothing was written.
    std::int64_t number = 0;
};

// A change push: the zone, the number of its latest change and its epoch
// (empty when the push did not name one).
struct CloudPush {
    std::string zone;
    std::int64_t number = 0;
    std::string epoch;
};

// Listens for change pushes until destroyed.
class CloudPushListener {
public:
    virtual ~CloudPushListener() = default;
};

// Called on the listener's own thread. After `lost` nothing more comes.
struct CloudPushHandlers {
    std::function<void()> connected;
    std::function<void(const CloudPush&)> push;
    std::function<void(const CloudProblem&)> lost;
};

// The user's cloud database as sync sees it: zones of records, each change
// numbered within its zone. Every call except `interrupt` is made from one
// thread at a time and may block while the server answers.
class CloudDatabase {
public:
    virtual ~CloudDatabase() = default;

    // Reaches the server and signs in, and makes the tables when they are
    // missing and this user may; none when sync can go ahead.
    virtual std::optional<CloudProblem> checkAccount() = 0;

    // Makes the zone unless it exists.
    virtual std::optional<CloudProblem> createZone(const std::string& zone) = 0;

    // At most `limit` changes after the token (all of them without one),
    // oldest first, deletions included.
    virtual CloudResult<CloudZoneChanges> fetchChanges(const std::string& zone,
                                                       const std::optional<CloudToken>& since,
                                                       std::size_t limit) = 0;

    // Writes the batch in one transaction, numbering its changes after the
    // zone's last one, and pushes the zone's new number to every listener of
    // the user. A record whose values the server refuses is left out and
    // named; the others are written. A record named twice is written once,
    // as its last write says.
    virtual CloudResult<CloudModifyOutcome> modify(const std::string& zone,
                                                   const std::vector<CloudWrite>& writes) = 0;

    // Starts listening for the user's change pushes.
    virtual std::unique_ptr<CloudPushListener> listen(CloudPushHandlers handlers) = 0;

    // Ends a call under way and refuses later ones; safe from any thread.
    virtual void interrupt() = 0;
};

}  // namespace morlane
