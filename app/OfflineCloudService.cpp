#include "app/OfflineCloudService.h"

namespace morlane {

namespace {

CloudFailure unavailable() {
    return {CloudFailure::Kind::unavailable, std::string(OfflineCloudService::unavailableReason)};
}

}  // namespace

void OfflineCloudService::updateItems(Database, std::vector<CloudItem>,
                                      BatchCompletion completion) {
    if (completion) completion(unavailable());
}

void OfflineCloudService::deleteItems(Database, std::vector<CloudItem>,
                                      BatchCompletion completion) {
    if (completion) completion(unavailable());
}

void OfflineCloudService::deleteItem(Database, CloudItem, ItemCompletion completion) {
    if (completion) completion(unavailable());
}

void OfflineCloudService::subscribe(std::weak_ptr<CloudSubscriber> subscriber) {
    if (auto alive = subscriber.lock()) bus_.subscribe(alive);
}

void OfflineCloudService::announceAccountStatus() {
    bus_.publish(CloudAction{CloudAction::AccountAvailable{false}});
}

}  // namespace morlane
