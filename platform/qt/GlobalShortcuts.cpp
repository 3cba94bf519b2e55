/*
 * Runs callbacks for system-wide hot keys, through the desktop's shortcut portal on Wayland or key
 * grabs on an X11 connection. Each registered name has an entry with its default, its chosen keys,
 * its callback and, on X11, the chord now grabbed. Choices are kept in the settings. On the portal
 * route, registrations are gathered into one bind request and activations come back as signals. On
 * X11, native events pass through a filter that matches presses to grabbed chords, drops
 * auto-repeat, and grabs again when the keyboard layout changes. With neither route, choices are
 * still stored but nothing fires.
 */
#include "platform/qt/GlobalShortcuts.h"

#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/DesktopSession.h"

namespace morlane {
namespace {

// The X key symbol of a Qt key: Latin-1 keys are their own (lower-case)
// symbols; the function, editing and cursor keys have a table.
std::optional<std::uint32_t> keysymOf(Qt::Key key) {
    // Letters come first because they also lie in the printable range below, which would give the
    // upper-case symbol. Key_A (0x41) becomes 'a' (0x61).
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::uint32_t('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) return std::uint32_t(key);
    // The function keys run in step in both numberings: F5 is 0xffbe + 4 = 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return std::uint32_t(0xffbe + (key - Qt::Key_F1));
    struct Row {
        Qt::Key key;
        std::uint32_t keysym;
    };
    static constexpr Row table[] = {
        {Qt::Key_Escape, 0xff1b}, {Qt::Key_Tab, 0xff09},    {Qt::Key_Backspace, 0xff08},
        {Qt::Key_Return, 0xff0d}, {Qt::Key_Enter, 0xff8d},  {Qt::Key_Insert, 0xff63},
        {Qt::Key_Delete, 0xffff}, {Qt::Key_Home, 0xff50},   {Qt::Key_End, 0xff57},
        {Qt::Key_Left, 0xff51},   {Qt::Key_Up, 0xff52},     {Qt::Key_Right, 0xff53},
        {Qt::Key_Down, 0xff54},   {Qt::Key_PageUp, 0xff55}, {Qt::Key_PageDown, 0xff56},
        {Qt::Key_Pause, 0xff13},  {Qt::Key_Print, 0xff61},
    };
    for (const auto& row : table)
        if (row.key == key) return row.keysym;
    return std::nullopt;
}

// These keys cannot be the main key of a chord, so `chordOf` turns them down.
bool isModifierKey(Qt::Key key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R ||
           key == Qt::Key_AltGr || key == Qt::Key_unknown;
}

// Stored choices: the portable text of the keys, or this for "none".
constexpr const char* kNone = "none";

}  // namespace

GlobalShortcuts::GlobalShortcuts(Defaults& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    // Grabs through XWayland would only see keys typed into X11 windows.
    if (DesktopSession::current().wayland) {
        portal_ =
            new ShortcutPortal(QDBusConnection::sessionBus(), PortalRequest::defaultLimit, this);
        connect(portal_, &ShortcutPortal::activated, this, &GlobalShortcuts::portalActivated);
        connect(portal_, &ShortcutPortal::changed, this, &GlobalShortcuts::portalChanged);
        return;
    }
    useX11();
}

GlobalShortcuts::GlobalShortcuts(Defaults& settings, ShortcutPortal* portal, QObject* parent)
    : QObject(parent), settings_(settings), portal_(portal) {
    // The portal passed in is owned from here on and is deleted with this object.
    portal_->setParent(this);
    connect(portal_, &ShortcutPortal::activated, this, &GlobalShortcuts::portalActivated);
    connect(portal_, &ShortcutPortal::changed, this, &GlobalShortcuts::portalChanged);
}

void GlobalShortcuts::useX11() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 != nullptr) connection_ = x11->connection();
    // Without an X11 connection there is no grabber, and `route()` answers none.
    if (connection_ == nullptr) return;
    grabber_ = std::make_unique<X11KeyGrabber>(connection_);
    // Qt's connection takes the keyboard extension's notifications in place
    // of the core MappingNotify, so both tell that the layout changed.
    const char name[] = "XKEYBOARD";
    auto cookie = xcb_query_extension(connection_, std::strlen(name), name);
    if (auto* reply = xcb_query_extension_reply(connection_, cookie, nullptr)) {
        // Extension event codes are handed out by the server, so the base is asked for. Zero stays
        // as the mark for "no extension".
        if (reply->present) xkbFirstEvent_ = reply->first_event;
        std::free(reply);
    }
    // Installed only once a grabber exists, which is why the destructor can stop early without
    // one.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalShortcuts::~GlobalShortcuts() {
    if (!grabber_) return;
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    for (auto& [name, entry] : entries_)
        if (entry.grabbed) grabber_->ungrab(*entry.grabbed);
}

// The empty default means that no choice was stored, which differs from a stored "none".
DefaultsKey<std::string> GlobalShortcuts::settingsKey(const QString& name) {
    return defaultsKey("globalShortcut_" + name.toStdString(), "");
}

void GlobalShortcuts::registerShortcut(const QString& name, const QKeySequence& defaultKeys,
                                       KeyDown onKeyDown, const QString& description) {
    // The first registration of a name stands; a later one changes neither its keys nor its
    // callback.
    if (entries_.count(name)) return;
    Entry& entry = entries_[name];
    entry.defaultKeys = defaultKeys;
    entry.onKeyDown = std::move(onKeyDown);
    entry.description = description.isEmpty() ? name : description;
    const std::string stored = settings_.get(settingsKey(name));
    // "none" means the user cleared the shortcut, so the default must not come back. Empty text
    // means no choice was made, and the default applies.
    if (stored == kNone)
        entry.keys = QKeySequence();
    else if (!stored.empty())
        entry.keys =
            QKeySequence::fromString(QString::fromStdString(stored), QKeySequence::PortableText);
    else
        entry.keys = defaultKeys;
    if (portal_) {
        // The names registered together are bound in one request.
        if (!bindPending_) {
            bindPending_ = true;
            // Runs on the next pass of the event loop, after the caller has registered its other
            // names. With `this` as context, the timer is dropped if the object goes first.
            QTimer::singleShot(0, this, [this] { bindInPortal(); });
        }
        return;
    }
    // A refused grab leaves `entry.keys` in place, so the choice stays visible and `regrabAll` can
    // try it again.
    if (grabber_ && !entry.keys.isEmpty() && !grab(entry, entry.keys))
        emit grabRefused(name, entry.keys);
    emit keysChanged(name);
}

QKeySequence GlobalShortcuts::shortcut(const QString& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? QKeySequence() : it->second.keys;
}

QKeySequence GlobalShortcuts::defaultShortcut(const QString& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? QKeySequence() : it->second.defaultKeys;
}

bool GlobalShortcuts::isActive(const QString& name) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) return false;
    // The portal may be bound and still have given this name no keys, so the trigger is checked
    // too.
    if (portal_) return isAvailable() && !trigger(name).isEmpty();
    return it->second.grabbed.has_value();
}

void GlobalShortcuts::bindInPortal() {
    // Cleared before binding, so a name registered later schedules a new request. That request
    // carries all entries, not just the new one.
    bindPending_ = false;
    std::vector<ShortcutPortal::Shortcut> shortcuts;
    for (const auto& [name, entry] : entries_)
        shortcuts.push_back({name, entry.description, entry.keys});
    portal_->bind(std::move(shortcuts));
}

void GlobalShortcuts::portalActivated(const QString& name) {
    auto it = entries_.find(name);
    if (it == entries_.end() || !it->second.onKeyDown) return;
    auto handler = it->second.onKeyDown;
    handler();
}

GlobalShortcuts::Route GlobalShortcuts::route() const {
    if (portal_) return Route::portal;
    return grabber_ ? Route::x11 : Route::none;
}

bool GlobalShortcuts::isAvailable() const {
    if (portal_) return portal_->state() == ShortcutPortal::State::bound;
    return grabber_ != nullptr;
}

QString GlobalShortcuts::trigger(const QString& name) const {
    return portal_ ? portal_->trigger(name) : QString();
}

GlobalShortcuts::Change GlobalShortcuts::setShortcut(const QString& name,
                                                     const QKeySequence& keys) {
    return apply(name, keys, false);
}

GlobalShortcuts::Change GlobalShortcuts::resetShortcut(const QString& name) {
    auto it = entries_.find(name);
    if (it == entries_.end()) return Change::unknownName;
    // Goes through the same checks as a choice by the user, so a default already taken by another
    // name is refused.
    return apply(name, it->second.defaultKeys, true);
}

GlobalShortcuts::Change GlobalShortcuts::apply(const QString& name, const QKeySequence& keys,
                                               bool storeAsDefault) {
    auto it = entries_.find(name);
    if (it == entries_.end()) return Change::unknownName;
    // With the portal, the desktop assigns the keys, so nothing is stored or changed here.
    if (portal_) return Change::desktopChooses;
    Entry& entry = it->second;
    if (const Change refusal = refusalOf(name, keys); refusal != Change::changed) return refusal;
    auto store = [&] {
        // A reset removes the setting rather than storing today's default, so a different default
        // registered later takes effect.
        if (storeAsDefault)
            settings_.remove(settingsKey(name).name);
        else
            settings_.set(settingsKey(name),
                          keys.isEmpty() ? std::string(kNone)
                                         : keys.toString(QKeySequence::PortableText).toStdString());
    };
    // The choice is kept for a later run that can grab, but the caller learns that it does nothing
    // now.
    if (!grabber_) {
        entry.keys = keys;
        store();
        emit keysChanged(name);
        return Change::unavailable;
    }
    const auto old = entry.grabbed;
    const auto wanted = keys.isEmpty() ? std::nullopt : chordOf(keys);
    // The new chord is grabbed before the old one is let go, and before anything is stored. A
    // refusal therefore leaves the old shortcut working and the settings untouched. Empty keys
    // want no chord, so they only release the old one.
    if (wanted && wanted != old) {
        if (!grabber_->grab(*wanted)) return Change::refused;
    }
    if (old && old != wanted) grabber_->ungrab(*old);
    entry.grabbed = wanted;
    entry.keys = keys;
    store();
    emit keysChanged(name);
    return Change::changed;
}

// Returns `changed` when nothing speaks against the keys. Empty keys pass at once, since clearing
// a shortcut is allowed.
GlobalShortcuts::Change GlobalShortcuts::refusalOf(const QString& name,
                                                   const QKeySequence& keys) const {
    if (keys.isEmpty()) return Change::changed;
    if (!chordOf(keys)) return Change::unsupported;
    const Qt::KeyboardModifiers mods = keys[0].keyboardModifiers();
    // Shift alone is not enough: a grab on Shift+A would take the capital A from typing in other
    // programs.
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return Change::needsModifier;
    // Compares the chosen keys, not the grabs, so a shortcut whose grab failed still reserves its
    // keys.
    for (const auto& [other, entry] : entries_)
        if (other != name && !entry.keys.isEmpty() && entry.keys[0] == keys[0])
            return Change::taken;
    return Change::changed;
}

std::optional<X11Chord> GlobalShortcuts::chordOf(const QKeySequence& keys) const {
    // A grab covers a single key press, so sequences such as "Ctrl+K, Ctrl+C" have no chord.
    if (keys.count() != 1) return std::nullopt;
    const QKeyCombination combination = keys[0];
    if (isModifierKey(combination.key())) return std::nullopt;
    const auto keysym = keysymOf(combination.key());
    if (!keysym) return std::nullopt;
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    std::uint16_t bits = 0;
    if (mods & Qt::ShiftModifier) bits |= XCB_MOD_MASK_SHIFT;
    if (mods & Qt::ControlModifier) bits |= XCB_MOD_MASK_CONTROL;
    // Which modifier bits carry Alt and Super depends on the layout, so the grabber is asked. The
    // usual Mod1 and Mod4 serve when there is none.
    const std::uint16_t alt = grabber_ ? grabber_->altMask() : std::uint16_t(XCB_MOD_MASK_1);
    const std::uint16_t super = grabber_ ? grabber_->superMask() : std::uint16_t(XCB_MOD_MASK_4);
    if (mods & Qt::AltModifier) bits |= alt;
    if (mods & Qt::MetaModifier) bits |= super;
    // Ctrl+Shift+A gives the symbol 0x61 with bits 4 | 1 = 5.
    return X11Chord{*keysym, bits};
}

// Needs a grabber. On false the entry holds no chord, whether the keys have none or the grab
// failed.
bool GlobalShortcuts::grab(Entry& entry, const QKeySequence& keys) {
    entry.grabbed.reset();
    auto chord = chordOf(keys);
    if (!chord || !grabber_->grab(*chord)) return false;
    entry.grabbed = chord;
    return true;
}

void GlobalShortcuts::suspendGrabs() {
    if (!grabber_ || suspended_) return;
    suspended_ = true;
    // `grabbed` is emptied along with each grab, so neither the destructor nor a later change
    // releases it twice. The keys stay, for `resumeGrabs` to grab again.
    for (auto& [name, entry] : entries_)
        if (entry.grabbed) grabber_->ungrab(*std::exchange(entry.grabbed, std::nullopt));
}

void GlobalShortcuts::resumeGrabs() {
    // `suspended_` is set only when a grabber exists, so `regrabAll` may use it unchecked.
    if (!suspended_) return;
    suspended_ = false;
    regrabAll();
}

void GlobalShortcuts::regrabAll() {
    // Cleared first, so a layout change that arrives from now on schedules another round.
    regrabPending_ = false;
    // A key whose code moved can no longer be told held.
    if (grabber_->reloadMapping()) held_.clear();
    // The layout changed while a recorder listens: grabbed on resuming.
    if (suspended_) return;
    for (auto& [name, entry] : entries_) {
        if (entry.keys.isEmpty()) continue;
        // The modifier bits of Alt and Super may have moved with the layout.
        const auto wanted = chordOf(entry.keys);
        const auto old = std::exchange(entry.grabbed, std::nullopt);
        bool held = false;
        // An equal chord may still sit on another key code, as chords name symbols, so it is
        // grabbed anew. A chord whose bits moved, say Alt from 0x08 to 0x20, is grabbed as a new
        // one, and the old one is released even if that fails.
        if (wanted && wanted == old) {
            held = grabber_->regrab(*wanted);
        } else {
            held = wanted && grabber_->grab(*wanted);
            if (old) grabber_->ungrab(*old);
        }
        if (held) {
            entry.grabbed = wanted;
        } else {
            emit grabRefused(name, entry.keys);
            emit keysChanged(name);
        }
    }
}

bool GlobalShortcuts::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !grabber_) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client; without the mask those would match no
    // type.
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        // The grabs report to this program's own window when that has the
        // focus: a hot key pressed over the panel arrives there, not at the
        // root, and so may the release of one pressed elsewhere (the panel
        // it showed took the focus meanwhile). Both count wherever they
        // arrive; a hot key over our window is taken from it, so the widget
        // under the focus does not also act on it.
        const bool atRoot = grabber_->isRoot(key->event);
        if (type == XCB_KEY_RELEASE) {
            // A release at our own window counts only for a key recorded as held; others belong to
            // ordinary typing.
            if (atRoot || std::ranges::find(held_, key->detail) != held_.end())
                handleKeyRelease(key->detail, key->time);
            return false;
        }
        // A press at our window that matches no grab is ordinary typing and goes on to Qt.
        if (!atRoot && !grabbedEntryFor(key->detail, key->state)) return false;
        handleKeyPress(key->detail, key->state, key->time);
        // True keeps the event from Qt.
        return !atRoot;
    }
    // The layout changed (core notification, or the keyboard extension's new
    // keyboard or map notification): the key codes of our symbols may have
    // moved. Grab again once the burst of notifications is over.
    const bool xkbMapChange = xkbFirstEvent_ != 0 && type == xkbFirstEvent_ &&
                              (event->pad0 == 0 /* new keyboard */ || event->pad0 == 1 /* map */);
    if ((type == XCB_MAPPING_NOTIFY || xkbMapChange) && !regrabPending_) {
        // One burst brings many notifications; the flag lets only the first schedule a round.
        regrabPending_ = true;
        QTimer::singleShot(0, this, [this] { regrabAll(); });
    }
    return false;
}

void GlobalShortcuts::handleKeyPress(std::uint8_t code, std::uint16_t state, std::uint32_t time) {
    // Without detectable auto-repeat a held key sends release and press with
    // one time stamp; with it, presses without releases. Both act once.
    const bool repeat = std::ranges::find(held_, code) != held_.end() ||
                        (code == lastReleasedCode_ && time == lastReleaseTime_);
    // Recorded for repeats too, since the release half of a repeat has just removed the code. Say
    // key 38 is held: a release at 5000 drops it, and the press at 5000 is a repeat that puts it
    // back without calling the handler.
    if (std::ranges::find(held_, code) == held_.end()) held_.push_back(code);
    if (repeat) return;
    if (Entry* entry = grabbedEntryFor(code, state)) {
        auto handler = entry->onKeyDown;
        if (handler) handler();
    }
}

GlobalShortcuts::Entry* GlobalShortcuts::grabbedEntryFor(std::uint8_t code, std::uint16_t state) {
    // The two lists run in parallel, so the index that `match` returns for a chord also finds its
    // entry. Suspended or refused shortcuts hold no chord and cannot match.
    std::vector<X11Chord> chords;
    std::vector<Entry*> owners;
    for (auto& [name, entry] : entries_)
        if (entry.grabbed) {
            chords.push_back(*entry.grabbed);
            owners.push_back(&entry);
        }
    const auto index = grabber_->match(chords, code, state);
    return index ? owners[*index] : nullptr;
}

void GlobalShortcuts::handleKeyRelease(std::uint8_t code, std::uint32_t time) {
    std::erase(held_, code);
    // Kept for `handleKeyPress`, which compares the next press with this code and time to tell a
    // repeat from a new press.
    lastReleasedCode_ = code;
    lastReleaseTime_ = time;
}

}  // namespace morlane
