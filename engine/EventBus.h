#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/MainThreadRelay.h"
#include "platform/Scheduler.h"
#include "store/CloudAction.h"

namespace morlane {

// A bus of events between objects that do not own each other. Subscribers
// are held weakly: one that is released simply drops out. Subscribing,
// unsubscribing and publishing are safe from any thread; handlers run on the
// publishing thread, outside the bus's lock, so a handler may publish or
// (un)subscribe in turn.
//
// Subscribers belong to the main thread. A delivery holds each one for the
// time of its handler; when its owner lets go meanwhile, that hold is the
// last, and letting go of it on the publishing thread would run the
// subscriber's destructor there. So a publisher on another thread hands its
// holds to the main thread, which lets go of them.
template <class Subscriber>
class EventBus {
public:
    explicit EventBus(Scheduler& mainThread) : mainThread_(mainThread), relay_(mainThread) {}
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    // Adds the subscriber unless it is there already.
    void subscribe(const std::shared_ptr<Subscriber>& subscriber) {
        std::lock_guard lock(mutex_);
        pruneLocked();
        for (const auto& known : subscribers_)
            if (known.lock() == subscriber) return;
        subscribers_.push_back(subscriber);
    }

    void unsubscribe(const Subscriber* subscriber) {
        std::lock_guard lock(mutex_);
        std::erase_if(subscribers_, [&](const std::weak_ptr<Subscriber>& weak) {
            auto alive = weak.lock();
            return !alive || alive.get() == subscriber;
        });
    }

    // Calls `deliver(subscriber)` once for every live subscriber.
    template <class Deliver>
    void publish(Deliver&& deliver) {
        std::vector<std::shared_ptr<Subscriber>> live;
        {
            std::lock_guard lock(mutex_);
            pruneLocked();
            for (const auto& weak : subscribers_)
                if (auto alive = weak.lock()) live.push_back(std::move(alive));
        }
        for (const auto& subscriber : live) deliver(*subscriber);
        if (!mainThread_.isMainThread()) releaseOnMainThread(std::move(live));
    }

    std::size_t subscriberCount() const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(
            std::ranges::count_if(subscribers_, [](const auto& weak) { return !weak.expired(); }));
    }

private:
    using Holds = std::vector<std::shared_ptr<Subscriber>>;

    void releaseOnMainThread(Holds live) {
        auto handOver = std::make_shared<Holds>(std::move(live));
        relay_.relay([handOver] { handOver->clear(); })();
    }

    void pruneLocked() {
        std::erase_if(subscribers_, [](const auto& weak) { return weak.expired(); });
    }

    Scheduler& mainThread_;
    MainThreadRelay relay_;
    mutable std::recursive_mutex mutex_;
    std::vector<std::weak_ptr<Subscriber>> subscribers_;
};

// The bus on which cloud sync announces its events.
class CloudEventBus : public EventBus<CloudSubscriber> {
public:
    using EventBus::EventBus;
    void publish(const CloudAction& action) {
        EventBus::publish([&](CloudSubscriber& s) { s.handleCloudAction(action); });
    }
};

// The role of an object that names the bus it publishes on or listens to:
// the cloud-sync bus, the hot-key bus, ...
template <class Bus>
class EventBusIdentifiable {
public:
    virtual ~EventBusIdentifiable() = default;
    virtual Bus& eventBus() const = 0;
};

}  // namespace morlane
