#pragma once

#include <QObject>
#include <QVariant>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morlane {

// The calls a reply page may make on the application, and nothing else: a
// gadget's meta-object has no base class, so unlike any QObject's it holds
// no deleteLater, destroyed, objectName or other inherited member.
class PageBridgeCalls {
    Q_GADGET
public:
    using Handler =
        std::function<void(std::string_view name, const std::optional<std::string>& text)>;

    explicit PageBridgeCalls(Handler handler) : handler_(std::move(handler)) {}

    // A message under one of the page's handler names; a body that is not
    // text arrives as no text.
    Q_INVOKABLE void post(const QString& name, const QVariant& body);

private:
    Handler handler_;
};

// The object registered on a reply page's web channel (as "bridge"). The
// channel publishes whatever an object's meta-object lists, and a page whose
// renderer has been taken over can ask it for any of that; this object shows
// the channel the meta-object of PageBridgeCalls instead of its own, so the
// page sees, and can call, only `post`.
class PageMessageBridge final : public QObject {
public:
    using Handler = PageBridgeCalls::Handler;

    explicit PageMessageBridge(Handler handler, QObject* parent = nullptr)
        : QObject(parent), calls_(std::move(handler)) {}

    const QMetaObject* metaObject() const override;
    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;

private:
    PageBridgeCalls calls_;
};

}  // namespace morlane
