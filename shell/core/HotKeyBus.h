#pragma once

#include <functional>
#include <memory>

#include "engine/EventBus.h"
#include "shell/core/HotKeyAction.h"

namespace morlane {

// The role of an object that acts on hot-key actions.
class HotKeySubscriber {
public:
    virtual ~HotKeySubscriber() = default;
    virtual void handleHotKeyAction(HotKeyAction action) = 0;
};

// The one hot-key bus of the process: the global shortcuts, the status item,
// the hot corner and screenshots publish on it; the panel and the chat page
// controller listen. Built in the composition root and handed down.
class HotKeyBus : public EventBus<HotKeySubscriber> {
public:
    using EventBus::EventBus;
    void publish(HotKeyAction action) {
        EventBus::publish([action](HotKeySubscriber& s) { s.handleHotKeyAction(action); });
    }
};

// An object that posts hot-key actions on the bus it names.
class HotKeyPublisher : public EventBusIdentifiable<HotKeyBus> {
public:
    void postHotKeyAction(HotKeyAction action) const { eventBus().publish(action); }
};

// A subscription owned by its listener (a widget keeps it as a member): the
// handler is called for every action until the subscription is destroyed.
// The bus holds it weakly, so destroying it is the whole unsubscription.
class HotKeySubscription {
public:
    using Handler = std::function<void(HotKeyAction)>;

    HotKeySubscription(HotKeyBus& bus, Handler handler)
        : forwarder_(std::make_shared<Forwarder>(std::move(handler))) {
        bus.subscribe(forwarder_);
    }
    HotKeySubscription(const HotKeySubscription&) = delete;
    HotKeySubscription& operator=(const HotKeySubscription&) = delete;

private:
    class Forwarder : public HotKeySubscriber {
    public:
        explicit Forwarder(Handler handler) : handler_(std::move(handler)) {}
        void handleHotKeyAction(HotKeyAction action) override { handler_(action); }

    private:
        Handler handler_;
    };

    std::shared_ptr<Forwarder> forwarder_;
};

}  // namespace morlane
