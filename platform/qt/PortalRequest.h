#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>

class QTimer;

namespace morlane {

// The desktop portal's bus name and object.
inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// One call of a desktop portal method that answers later through a request
// object's Response signal: the method is called with a handle token added
// to its options (the last argument), the Response is listened for on the
// request path known in advance (so an early answer is not missed), and
// exactly one outcome is delivered. A portal that answers nothing within
// the limit is an error that says so; the user's cancel is its own outcome.
class PortalRequest final : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        answered,   // response 0, with its results
        cancelled,  // response 1: the user said no
        failed,     // response 2, or the call failed
        missing,    // no portal, or no such interface, on this bus
        timedOut,   // no response within the limit
    };
    struct Result {
        Outcome outcome = Outcome::failed;
        QVariantMap results;
        QString error;  // what went wrong, for the user
    };
    using Done = std::function<void(const Result&)>;

    static constexpr std::chrono::milliseconds defaultLimit{30000};

    // Starts the call; `done` runs once on the main thread, unless
    // `context` is gone by then.
    static void start(QDBusConnection bus, const QString& interface, const QString& method,
                      QVariantList arguments, std::chrono::milliseconds limit, QObject* context,
                      Done done);

private slots:
    void onResponse(uint code, const QVariantMap& results);

private:
    PortalRequest(QDBusConnection bus, QObject* context, Done done);
    void call(const QString& interface, const QString& method, QVariantList arguments,
              std::chrono::milliseconds limit);
    void listen(const QString& path);
    void finish(Result result);

    QDBusConnection bus_;
    QPointer<QObject> context_;
    bool hasContext_;
    Done done_;
    QString path_;
    QTimer* limit_;
    bool finished_ = false;
};

// The part of the request path a portal makes from our unique bus name.
QString portalSenderPart(const QDBusConnection& bus);

}  // namespace morlane
