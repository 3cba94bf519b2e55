#include "app/OfflineCloudService.h"

namespace morlane {

void OfflineCloudService::updateItems(Database, std::vector<CloudItem>,
                                      UpdateCompletion completion) {
    if (completion) completion(std::string(unavailableReason));
}

void OfflineCloudService::deleteItems(Database, std::vector<CloudItem>,
                                      UpdateCompletion completion) {
    if (completion) completion(std::string(unavailableReason));
}

void OfflineCloudService::deleteItem(Database, CloudItem, UpdateCompletion completion) {
    if (completion) completion(std::string(unavailableReason));
}

void OfflineCloudService::subscribe(std::weak_ptr<CloudSubscriber> subscriber) {
    if (auto alive = subscriber.lock()) bus_.subscribe(alive);
}

void OfflineCloudService::announceAccountStatus() {
    bus_.publish(CloudAction{CloudAction::AccountAvailable{false}});
}

}  // namespace morlane
