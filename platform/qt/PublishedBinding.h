#pragma once

#include <QObject>
#include <type_traits>
#include <utility>

#include "platform/Cancellable.h"
#include "platform/Published.h"

namespace morlane {

// Holds one subscription for as long as it lives; a child of the object the
// subscription serves, so it goes with that object.
class PublishedLink final : public QObject {
public:
    explicit PublishedLink(QObject* owner) : QObject(owner) {}
    void hold(Cancellable subscription) { subscription_ = std::move(subscription); }

private:
    Cancellable subscription_;
};

// Ties a view to a published value of the engine. `onValue` receives the
// current value and then every new one, each copied when it is published and
// handed over one turn of the event loop later, in publication order, so a
// view sees a change after the engine's own step has returned (and reads the
// engine's state as it is after the change).
//
// The subscription lives as long as `owner`: once the owner is gone nothing
// more arrives, not even values published before and still on their way.
// The returned link is a child of `owner`; deleting it ends the subscription
// early in the same way. Subscribe and publish on the main thread.
template <typename T, typename OnValue>
PublishedLink* bindPublished(const Published<T>& published, QObject* owner, OnValue onValue) {
    static_assert(std::is_invocable_v<OnValue&, const T&>);
    auto* link = new PublishedLink(owner);
    link->hold(published.subscribe([link, onValue = std::move(onValue)](const T& value) {
        QMetaObject::invokeMethod(
            link, [onValue, value]() mutable { onValue(std::as_const(value)); },
            Qt::QueuedConnection);
    }));
    return link;
}

}  // namespace morlane
