#include "tests/support/qt/PortalStandIn.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>

namespace morlane::test {

// The shortcut lists of the interface, a(sa{sv}).
struct StandInShortcut {
    QString name;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& out, const StandInShortcut& entry) {
    out.beginStructure();
    out << entry.name << entry.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, StandInShortcut& entry) {
    in.beginStructure();
    in >> entry.name >> entry.properties;
    in.endStructure();
    return in;
}

}  // namespace morlane::test

Q_DECLARE_METATYPE(morlane::test::StandInShortcut)

namespace morlane::test {

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");

QString senderPart(QString sender) {
    if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
    return sender.replace(QLatin1Char('.'), QLatin1Char('_'));
}

uint codeOf(PortalStandIn::Answer answer) {
    switch (answer) {
        case PortalStandIn::Answer::success:
            return 0;
        case PortalStandIn::Answer::cancel:
            return 1;
        default:
            return 2;
    }
}

}  // namespace

PortalStandIn::PortalStandIn(QDBusConnection connection) : connection_(std::move(connection)) {
    qDBusRegisterMetaType<StandInShortcut>();
    qDBusRegisterMetaType<QList<StandInShortcut>>();
    offered_ =
        connection_.registerVirtualObject(path, this) && connection_.registerService(service);
}

PortalStandIn::~PortalStandIn() {
    connection_.unregisterService(service);
    connection_.unregisterObject(path);
}

QString PortalStandIn::describedTrigger(const QString& preferredTrigger) {
    return QStringLiteral("Press ") + preferredTrigger;
}

QString PortalStandIn::introspect(const QString&) const {
    return {};
}

bool PortalStandIn::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString member = message.member();
    if (message.interface() == shortcutsInterface && member == QLatin1String("CreateSession")) {
        createSession(message);
        return true;
    }
    if (message.interface() == shortcutsInterface && member == QLatin1String("BindShortcuts")) {
        bindShortcuts(message);
        return true;
    }
    if (message.interface() == screenshotInterface && member == QLatin1String("Screenshot")) {
        screenshot(message);
        return true;
    }
    connection_.send(message.createErrorReply(QDBusError::UnknownMethod, member));
    return true;
}

// Replies with the request's path, then sends its Response unless silent.
QString PortalStandIn::answerRequest(const QDBusMessage& message, const QVariantMap& options,
                                     Answer answer, const QVariantMap& results) {
    const QString token = options.value(QStringLiteral("handle_token")).toString();
    const QString request =
        QStringLiteral("%1/request/%2/%3").arg(path, senderPart(message.service()), token);
    connection_.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    if (answer == Answer::silent) return request;
    QDBusMessage response = QDBusMessage::createSignal(
        request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    response << codeOf(answer) << (answer == Answer::success ? results : QVariantMap());
    connection_.send(response);
    return request;
}

void PortalStandIn::createSession(const QDBusMessage& message) {
    const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(0));
    ++sessionsCreated;
    session = QStringLiteral("%1/session/%2/%3")
                  .arg(path, senderPart(message.service()),
                       options.value(QStringLiteral("session_handle_token")).toString());
    answerRequest(message, options, sessionAnswer, {{QStringLiteral("session_handle"), session}});
}

void PortalStandIn::bindShortcuts(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    ++bindCalls;
    const auto list = qdbus_cast<QList<StandInShortcut>>(arguments.value(1));
    bound.clear();
    for (const auto& entry : list)
        bound.push_back({entry.name,
                         entry.properties.value(QStringLiteral("description")).toString(),
                         entry.properties.value(QStringLiteral("preferred_trigger")).toString()});
    answerRequest(message, qdbus_cast<QVariantMap>(arguments.value(3)), bindAnswer,
                  {{QStringLiteral("shortcuts"), boundList()}});
}

QVariant PortalStandIn::boundList() const {
    QList<StandInShortcut> list;
    for (const auto& shortcut : bound)
        list.append({shortcut.name,
                     {{QStringLiteral("description"), shortcut.description},
                      {QStringLiteral("trigger_description"),
                       describedTrigger(shortcut.preferredTrigger)}}});
    return QVariant::fromValue(list);
}

void PortalStandIn::screenshot(const QDBusMessage& message) {
    ++screenshotCalls;
    lastScreenshotOptions = qdbus_cast<QVariantMap>(message.arguments().value(1));
    answerRequest(message, lastScreenshotOptions, screenshotAnswer,
                  {{QStringLiteral("uri"), screenshotUri}});
}

void PortalStandIn::activate(const QString& name, const QString& inSession) {
    QDBusMessage signal =
        QDBusMessage::createSignal(path, shortcutsInterface, QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(inSession.isEmpty() ? session : inSession))
           << name << qulonglong(1) << QVariantMap();
    connection_.send(signal);
}

void PortalStandIn::changeTrigger(const QString& name, const QString& preferredTrigger) {
    for (auto& shortcut : bound)
        if (shortcut.name == name) shortcut.preferredTrigger = preferredTrigger;
    QDBusMessage signal =
        QDBusMessage::createSignal(path, shortcutsInterface, QStringLiteral("ShortcutsChanged"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << boundList();
    connection_.send(signal);
}

}  // namespace morlane::test
