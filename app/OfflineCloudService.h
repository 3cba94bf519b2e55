#pragma once

#include <memory>
#include <string>

#include "engine/EventBus.h"
#include "store/CloudService.h"

namespace morlane {

// Cloud sync until it exists: no account is available, nothing is
// uploaded, so nothing is there to delete. Uploads and deletions fail at
// once with the reason; the bus carries the one event there is, that the
// account is unavailable, so the engine still does what it does for a user
// without an account (it stores the default assistant).
class OfflineCloudService final : public CloudService {
public:
    // Why every upload fails.
    static constexpr std::string_view unavailableReason =
        "cloud sync is not available in this version";

    explicit OfflineCloudService(Scheduler& mainThread) : bus_(mainThread) {}

    void updateItems(Database database, std::vector<CloudItem> items,
                     BatchCompletion completion) override;
    void deleteItems(Database database, std::vector<CloudItem> items,
                     BatchCompletion completion) override;
    void deleteItem(Database database, CloudItem item, ItemCompletion completion) override;
    void subscribe(std::weak_ptr<CloudSubscriber> subscriber) override;

    CloudEventBus& bus() { return bus_; }

    // Tells the subscribers that there is no account, as sync does when it
    // starts.
    void announceAccountStatus();

private:
    CloudEventBus bus_;
};

}  // namespace morlane
