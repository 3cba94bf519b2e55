#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "store/CloudSubscriber.h"
#include "store/Cloudable.h"

namespace morlane {

// Why a cloud operation did not run: no account (sync not set up, the
// server unreachable or the sign-in refused), or the server failed it.
struct CloudFailure {
    enum class Kind { unavailable, failed };
    Kind kind;
    std::string message;

    bool operator==(const CloudFailure&) const = default;
};

// A record the server turned away (a value it cannot store), with its reason.
struct RefusedRecord {
    std::string recordName;
    std::string reason;

    bool operator==(const RefusedRecord&) const = default;
};

// One batch that reached the server: the records it stored (or deleted)
// and those it refused. A refused record never holds back the others.
struct CloudBatch {
    std::vector<CloudItem> items;
    std::vector<RefusedRecord> refused;
};

using CloudBatchResult = std::variant<CloudBatch, CloudFailure>;
using CloudItemResult = std::variant<CloudItem, CloudFailure>;

// What the store needs of cloud sync: uploading and deleting records and
// subscribing to its events. The real one comes with cloud sync; tests use a
// recording one.
class CloudService {
public:
    // Which cloud database an upload goes to.
    enum class Database { publicDefaultZone = 0, privateZone = 1 };

    // Called once per batch of at most `batchSize` records, in no fixed
    // order between batches; an empty list or an unavailable account gets
    // one call.
    using BatchCompletion = std::function<void(const CloudBatchResult&)>;
    using ItemCompletion = std::function<void(const CloudItemResult&)>;

    static constexpr std::size_t batchSize = 200;

    virtual ~CloudService() = default;

    // Each returns at once; completions may run later on another thread.
    virtual void updateItems(Database database, std::vector<CloudItem> items,
                             BatchCompletion completion) = 0;
    // Deletions only need each item's table and record name. They are kept
    // on this machine until the server has them, so a deletion made while
    // the account is unavailable still reaches the server later.
    virtual void deleteItems(Database database, std::vector<CloudItem> items,
                             BatchCompletion completion) = 0;
    virtual void deleteItem(Database database, CloudItem item, ItemCompletion completion) = 0;

    // Adds the subscriber, held weakly, unless it is already there.
    virtual void subscribe(std::weak_ptr<CloudSubscriber> subscriber) = 0;
};

inline bool succeeded(const CloudBatchResult& result) {
    return std::holds_alternative<CloudBatch>(result);
}

}  // namespace morlane
