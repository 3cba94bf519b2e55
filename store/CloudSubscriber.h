#pragma once

namespace morlane {

struct CloudAction;

// Receives the events of the cloud-sync bus, on the thread that publishes them.
class CloudSubscriber {
public:
    virtual ~CloudSubscriber() = default;
    virtual void handleCloudAction(const CloudAction& action) = 0;
};

}  // namespace morlane
