/*
 * Binds global shortcuts in one portal session over D-Bus and passes on the desktop's signals
 * about them. `bind` stores the wanted list, `createSession` runs while `session_` is still empty,
 * and `bindInSession` sends the list; both get their answers in PortalRequest callbacks, so
 * `state_` tells where the exchange stands. A list that comes while a request is running replaces
 * the stored one and waits its turn. The answer to a binding and the ShortcutsChanged signal both
 * end in `readTriggers`, and the signal handlers drop whatever names another session.
 */
#include "platform/qt/ShortcutPortal.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QTimer>

namespace morlane {

namespace {

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

}  // namespace

// One element of the portal's shortcut lists, a(sa{sv}): a name and its
// properties ("description", "preferred_trigger", "trigger_description").
struct PortalShortcutEntry {
    QString name;
    QVariantMap properties;
};

// The fields go out in the order of the signature (sa{sv}), the string before the map; the reading
// operator below has to keep the same order.
QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcutEntry& entry) {
    out.beginStructure();
    out << entry.name << entry.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcutEntry& entry) {
    in.beginStructure();
    in >> entry.name >> entry.properties;
    in.endStructure();
    return in;
}

}  // namespace morlane

// Lets the entry travel in a QVariant. The macro has to stand at global scope, hence the namespace
// closed before it and opened again after it.
Q_DECLARE_METATYPE(morlane::PortalShortcutEntry)

namespace morlane {

namespace {

using EntryList = QList<PortalShortcutEntry>;

// The static's initializer runs once per process however many portals are made; QtDBus cannot
// marshal the entry or the list of them before it has run.
void registerTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<PortalShortcutEntry>();
        qDBusRegisterMetaType<EntryList>();
        return true;
    }();
    (void)done;
}

// Gives the key's name within a trigger, or an empty string for a key not covered, which makes
// `triggerText` give up. Letters, digits and function keys are computed from their distance to the
// start of their range: Key_C is 2 past Key_A, so 'a' + 2 gives "c"; Key_F5 is 4 past Key_F1, so 4
// + 1 gives "F5".
QString keyName(Qt::Key key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return QString(QChar(u'0' + (key - Qt::Key_0)));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return QStringLiteral("F%1").arg(int(key - Qt::Key_F1) + 1);
    struct Row {
        Qt::Key key;
        const char* name;
    };
    static constexpr Row rows[] = {
        {Qt::Key_Space, "space"},
        {Qt::Key_BracketLeft, "bracketleft"},
        {Qt::Key_BracketRight, "bracketright"},
        {Qt::Key_Comma, "comma"},
        {Qt::Key_Period, "period"},
        {Qt::Key_Slash, "slash"},
        {Qt::Key_Semicolon, "semicolon"},
        {Qt::Key_Apostrophe, "apostrophe"},
        {Qt::Key_Minus, "minus"},
        {Qt::Key_Equal, "equal"},
        {Qt::Key_Backslash, "backslash"},
        {Qt::Key_QuoteLeft, "grave"},
        {Qt::Key_Return, "Return"},
        {Qt::Key_Tab, "Tab"},
        {Qt::Key_Escape, "Escape"},
        {Qt::Key_Home, "Home"},
        {Qt::Key_End, "End"},
        {Qt::Key_Insert, "Insert"},
        {Qt::Key_Delete, "Delete"},
        {Qt::Key_PageUp, "Prior"},
        {Qt::Key_PageDown, "Next"},
        {Qt::Key_Left, "Left"},
        {Qt::Key_Right, "Right"},
        {Qt::Key_Up, "Up"},
        {Qt::Key_Down, "Down"},
        {Qt::Key_Print, "Print"},
    };
    for (const auto& row : rows)
        if (row.key == key) return QString::fromLatin1(row.name);
    return {};
}

}  // namespace

ShortcutPortal::ShortcutPortal(QDBusConnection bus, std::chrono::milliseconds answerLimit,
                               QObject* parent)
    : QObject(parent), bus_(std::move(bus)), limit_(answerLimit) {
    registerTypes();
    // Subscribed once here, before there is a session; until one is open the handlers find
    // `session_` empty and ignore what arrives.
    bus_.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
                 SLOT(onActivated(QDBusMessage)));
    bus_.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"),
                 this, SLOT(onShortcutsChanged(QDBusMessage)));
}

QString ShortcutPortal::triggerText(const QKeySequence& keys) {
    // A sequence of several strokes has no single trigger. It gives an empty text, as an unknown
    // key does, and `bindInSession` then sends the shortcut without a preferred trigger.
    if (keys.count() != 1) return {};
    const QKeyCombination combination = keys[0];
    const QString key = keyName(combination.key());
    if (key.isEmpty()) return {};
    QStringList parts;
    // Modifiers come first in this fixed order and the key last: Ctrl+Shift+F5 becomes
    // "CTRL+SHIFT+F5".
    const auto mods = combination.keyboardModifiers();
    if (mods & Qt::ControlModifier) parts << QStringLiteral("CTRL");
    if (mods & Qt::AltModifier) parts << QStringLiteral("ALT");
    if (mods & Qt::ShiftModifier) parts << QStringLiteral("SHIFT");
    if (mods & Qt::MetaModifier) parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(QLatin1Char('+'));
}

void ShortcutPortal::bind(std::vector<Shortcut> shortcuts) {
    wanted_ = std::move(shortcuts);
    if (state_ == State::binding) {
        // Bound again with the newest list once the running request ends.
        rebindPending_ = true;
        return;
    }
    state_ = State::binding;
    if (session_.isEmpty())
        createSession();
    else
        bindInSession();
}

void ShortcutPortal::createSession() {
    const QString token = QStringLiteral("morlane_session");
    QVariantMap options{{QStringLiteral("session_handle_token"), token}};
    PortalRequest::start(bus_, shortcutsInterface, QStringLiteral("CreateSession"), {options},
                         limit_, this, [this](const PortalRequest::Result& result) {
                             if (result.outcome != PortalRequest::Outcome::answered) {
                                 fail(result);
                                 return;
                             }
                             session_ =
                                 result.results.value(QStringLiteral("session_handle")).toString();
                             // A handle missing from the results reads as an empty string too, and
                             // without one there is nothing to bind in.
                             if (session_.isEmpty()) {
                                 fail({PortalRequest::Outcome::failed,
                                       {},
                                       QStringLiteral("the desktop portal opened no session")});
                                 return;
                             }
                             bindInSession();
                         });
}

void ShortcutPortal::bindInSession() {
    // The list sent below is already the newest. If `bind` was called again while the session was
    // being opened, it only replaced `wanted_`, so this first binding covers it and no second
    // round is due. From here on, a set flag means a list newer than the one sent.
    rebindPending_ = false;
    EntryList entries;
    for (const auto& shortcut : wanted_) {
        QVariantMap properties{{QStringLiteral("description"), shortcut.description}};
        const QString trigger = triggerText(shortcut.preferredKeys);
        if (!trigger.isEmpty()) properties.insert(QStringLiteral("preferred_trigger"), trigger);
        entries.append({shortcut.name, properties});
    }
    const QVariantList arguments{QVariant::fromValue(QDBusObjectPath(session_)),
                                 QVariant::fromValue(entries), QString(), QVariantMap()};
    PortalRequest::start(bus_, shortcutsInterface, QStringLiteral("BindShortcuts"), arguments,
                         limit_, this, [this](const PortalRequest::Result& result) {
                             if (result.outcome != PortalRequest::Outcome::answered) {
                                 fail(result);
                                 return;
                             }
                             readTriggers(result.results.value(QStringLiteral("shortcuts")));
                             // Triggers and state are both in place before `changed` goes out, so
                             // a slot that reads them sees the finished binding.
                             state_ = State::bound;
                             emit changed();
                             // The state is no longer binding, so this call sends a request
                             // instead of queueing again; the list moves out of `wanted_` and
                             // `bind` puts it back. If a slot of `changed` has already called
                             // `bind`, `bindInSession` has cleared the flag and nothing is sent
                             // twice.
                             if (rebindPending_) bind(std::move(wanted_));
                         });
}

void ShortcutPortal::readTriggers(const QVariant& list) {
    EntryList entries;
    // QtDBus hands over a nested structure it has not decoded as a QDBusArgument, which needs the
    // cast; a variant that already holds the typed list is read directly. A missing value gives an
    // empty list, and so clears the triggers.
    if (list.canConvert<QDBusArgument>())
        entries = qdbus_cast<EntryList>(list.value<QDBusArgument>());
    else
        entries = list.value<EntryList>();
    triggers_.clear();
    for (const auto& entry : entries)
        triggers_.emplace_back(
            entry.name, entry.properties.value(QStringLiteral("trigger_description")).toString());
}

void ShortcutPortal::fail(const PortalRequest::Result& result) {
    rebindPending_ = false;
    switch (result.outcome) {
        case PortalRequest::Outcome::cancelled:
            state_ = State::cancelled;
            break;
        case PortalRequest::Outcome::missing:
            state_ = State::missing;
            break;
        default:
            state_ = State::failed;
            break;
    }
    failure_ = result.error;
    emit changed();
}

// An unknown name and a shortcut the desktop reported no keys for both give an empty string.
QString ShortcutPortal::trigger(const QString& name) const {
    for (const auto& [bound, trigger] : triggers_)
        if (bound == name) return trigger;
    return {};
}

void ShortcutPortal::onActivated(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    if (arguments.size() < 2) return;
    // Only shortcuts the desktop took act: not those of a binding that was
    // cancelled or failed in a session that did open.
    if (state_ != State::bound) return;
    // An argument of another type gives an empty path, which would equal a session not opened yet;
    // the second test rules that out.
    if (arguments[0].value<QDBusObjectPath>().path() != session_ || session_.isEmpty()) return;
    emit activated(arguments[1].toString());
}

void ShortcutPortal::onShortcutsChanged(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    if (arguments.size() < 2) return;
    if (arguments[0].value<QDBusObjectPath>().path() != session_ || session_.isEmpty()) return;
    // The signal's list replaces all stored triggers, not just those that differ.
    readTriggers(arguments[1]);
    emit changed();
}

}  // namespace morlane
