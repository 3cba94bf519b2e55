#pragma once

#include <QObject>
#include <QVariant>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morlane {

// The object the page's message handlers post to over the web channel
// (registered as "bridge"). The channel publishes every public method, so
// this object has one call, `post`, and no slots of its own; the one slot
// every object has, deleteLater, does nothing here: the bridge goes with
// its channel, never because the page said so.
class PageMessageBridge final : public QObject {
    Q_OBJECT
public:
    using Handler =
        std::function<void(std::string_view name, const std::optional<std::string>& text)>;

    explicit PageMessageBridge(Handler handler, QObject* parent = nullptr)
        : QObject(parent), handler_(std::move(handler)) {}

    Q_INVOKABLE void post(const QString& name, const QVariant& body);

protected:
    bool event(QEvent* event) override;

private:
    Handler handler_;
};

}  // namespace morlane
