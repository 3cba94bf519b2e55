/*
 * Makes one asynchronous portal call over D-Bus and turns its possible endings into a single
 * result. `start` creates a request that owns itself; `call` subscribes to the expected Response
 * path, sends the message and arms the timer. The method's reply, the Response signal and the
 * timer all report through `finish`, where the first one wins. It drops the subscription, queues
 * the callback and then lets the object delete itself.
 */
#include "platform/qt/PortalRequest.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

namespace morlane {

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Errors that mean the portal or this interface of it is not there.
bool isMissing(const QDBusError& error) {
    // Any other error, such as a refused call, is reported as `failed` instead, so callers can
    // tell an absent portal from one that turned the call down.
    switch (error.type()) {
        case QDBusError::ServiceUnknown:
        case QDBusError::UnknownInterface:
        case QDBusError::UnknownMethod:
        case QDBusError::UnknownObject:
            return true;
        default:
            return false;
    }
}

}  // namespace

// A unique name of ":1.42" becomes "1_42": the leading colon goes and dots turn into underscores,
// since an object path allows neither.
QString portalSenderPart(const QDBusConnection& bus) {
    QString sender = bus.baseService();
    if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
    return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
}

// `context_` turns null when its object is destroyed, so `hasContext_` remembers whether there
// ever was one; without it, a caller that passed none would look like one that has gone.
PortalRequest::PortalRequest(QDBusConnection bus, QObject* context, Done done)
    : bus_(std::move(bus)),
      context_(context),
      hasContext_(context != nullptr),
      done_(std::move(done)),
      limit_(new QTimer(this)) {
    limit_->setSingleShot(true);
}

void PortalRequest::start(QDBusConnection bus, const QString& interface, const QString& method,
                          QVariantList arguments, std::chrono::milliseconds limit, QObject* context,
                          Done done) {
    // Nothing else keeps this pointer; the request lives until `finish` schedules its deletion, so
    // every path through `call` has to end there.
    auto* request = new PortalRequest(std::move(bus), context, std::move(done));
    request->call(interface, method, std::move(arguments), limit);
}

void PortalRequest::call(const QString& interface, const QString& method, QVariantList arguments,
                         std::chrono::milliseconds limit) {
    if (!bus_.isConnected()) {
        finish({Outcome::missing, {}, QStringLiteral("no session bus")});
        return;
    }
    const QString token = QStringLiteral("morlane%1").arg(QRandomGenerator::global()->generate());
    // The last argument is taken off as the options map, given the token and put back, so the
    // caller's other options survive. With no arguments at all, a map holding just the token is
    // sent.
    QVariantMap options = arguments.isEmpty() ? QVariantMap() : arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    listen(QStringLiteral("%1/request/%2/%3").arg(portalPath, portalSenderPart(bus_), token));

    QDBusMessage message =
        QDBusMessage::createMethodCall(portalService, portalPath, interface, method);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                if (reply.isError()) {
                    const QDBusError error = reply.error();
                    finish({isMissing(error) ? Outcome::missing : Outcome::failed,
                            {},
                            error.message().isEmpty() ? error.name() : error.message()});
                    return;
                }
                // Portals older than the token scheme make up their own path.
                if (reply.value().path() != path_) listen(reply.value().path());
            });
    // One timer covers both the method's reply and the Response after it. The message shows whole
    // seconds, rounded down: 30000 ms gives 30, 1500 ms gives 1.
    connect(limit_, &QTimer::timeout, this, [this, limit] {
        finish({Outcome::timedOut,
                {},
                QStringLiteral("the desktop portal gave no answer within %1 s")
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(limit).count())});
    });
    limit_->start(limit);
}

void PortalRequest::listen(const QString& path) {
    // One path is listened to at a time; the old subscription must go before `path_` is
    // overwritten, as it is the only record of what to disconnect.
    if (!path_.isEmpty())
        bus_.disconnect(portalService, path_, requestInterface, QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap)));
    path_ = path;
    bus_.connect(portalService, path_, requestInterface, QStringLiteral("Response"), this,
                 SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::onResponse(uint code, const QVariantMap& results) {
    switch (code) {
        case 0:
            finish({Outcome::answered, results, {}});
            break;
        case 1:
            finish({Outcome::cancelled, results, {}});
            break;
        // Takes 2 and any higher code alike, keeping the number in the error text.
        default:
            finish(
                {Outcome::failed, results,
                 QStringLiteral("the desktop portal ended the request (response %1)").arg(code)});
            break;
    }
}

void PortalRequest::finish(Result result) {
    // A timeout may still follow a response, or a response an error; later calls are dropped so
    // that `done_` runs at most once.
    if (finished_) return;
    finished_ = true;
    limit_->stop();
    if (!path_.isEmpty())
        bus_.disconnect(portalService, path_, requestInterface, QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap)));
    // Delivered from the event loop, so a caller never sees its answer
    // inside its own start call.
    QTimer::singleShot(0, this, [this, result = std::move(result)] {
        // Checked at delivery rather than when queued, because the context may be destroyed in
        // between; the request is deleted in either case.
        if (context_ || !hasContext_) done_(result);
        deleteLater();
    });
}

}  // namespace morlane
