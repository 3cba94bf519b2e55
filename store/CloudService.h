#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/CloudAction.h"
#include "store/Cloudable.h"

namespace morlane {

// What the store needs of cloud sync: uploading and deleting records and
// subscribing to its events. The real one comes with cloud sync; tests use a recording one.
class CloudService {
public:
    // Which cloud database an upload goes to.
    enum class Database { publicDefaultZone = 0, privateZone = 1 };

    // Failure of an upload: its description, e.g. that the account is unavailable.
    using UpdateCompletion = std::function<void(std::optional<std::string> error)>;

    virtual ~CloudService() = default;

    // Each returns at once; the completion may run later on another thread.
    virtual void updateItems(Database database, std::vector<CloudItem> items,
                             UpdateCompletion completion) = 0;
    // Deletions need only each item's table and record name. Cloud sync
    // keeps a deletion made while the account is unavailable and sends it
    // later, so the completion's error does not mean it is lost.
    virtual void deleteItems(Database database, std::vector<CloudItem> items,
                             UpdateCompletion completion) = 0;
    virtual void deleteItem(Database database, CloudItem item, UpdateCompletion completion) = 0;

    // Adds the subscriber, held weakly, unless it is already there.
    virtual void subscribe(std::weak_ptr<CloudSubscriber> subscriber) = 0;
};

}  // namespace morlane
