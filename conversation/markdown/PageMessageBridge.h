#pragma once

#include <QObject>
#include <QVariant>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morlane {

// The object the page's message handlers post to over the web channel
// (registered as "bridge").
class PageMessageBridge final : public QObject {
    Q_OBJECT
public:
    using Handler =
        std::function<void(std::string_view name, const std::optional<std::string>& text)>;

    explicit PageMessageBridge(Handler handler, QObject* parent = nullptr)
        : QObject(parent), handler_(std::move(handler)) {}

    Q_INVOKABLE void post(const QString& name, const QVariant& body);

private:
    Handler handler_;
};

}  // namespace morlane
