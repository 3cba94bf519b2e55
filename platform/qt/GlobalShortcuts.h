#pragma once

#include <QAbstractNativeEventFilter>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Defaults.h"
#include "platform/qt/ShortcutPortal.h"
#include "platform/qt/X11KeyGrabber.h"

namespace morlane {

// Keyboard shortcuts that work whichever program has the focus: each is
// registered by name with its default keys and a key-down handler; the
// user's own choice per name is kept in the settings and used instead of the
// default. Key-downs arrive on the main thread; a key held down acts once.
//
// On an X11 session the keys are grabbed on the root window. On a Wayland
// session the desktop's GlobalShortcuts portal binds them: the desktop
// chooses the keys (ours are only its suggestion) and reports them as each
// shortcut's trigger. Where neither works (no X connection and no Wayland
// session, as offscreen) nothing is grabbed and `isAvailable` says so;
// registering and changing still keep the choice.
class GlobalShortcuts final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    using KeyDown = std::function<void()>;

    enum class Change {
        changed,      // the new keys are grabbed (or none chosen) and stored
        refused,      // another program holds the new keys; the old ones stay
        unavailable,  // no X connection: the choice is stored, nothing grabbed
        unknownName,  // no shortcut was registered under that name
        unsupported,  // the keys cannot be a global shortcut (no key, or a key X has no symbol for)
        needsModifier,   // neither Ctrl, Alt nor Super: the key would be lost to every program
        taken,           // another of our names has these keys already
        desktopChooses,  // the portal's desktop owns the keys: nothing changed here
    };
    // How the keys reach us on this session.
    enum class Route { x11, portal, none };

    // The route the session offers: the portal on the session bus on a
    // Wayland session, else X11 grabs when there is an X connection.
    explicit GlobalShortcuts(Defaults& settings, QObject* parent = nullptr);
    // Through the given portal (made with this object as its parent).
    GlobalShortcuts(Defaults& settings, ShortcutPortal* portal, QObject* parent = nullptr);
    ~GlobalShortcuts() override;

    // Registers a name once, grabbing the user's keys or else the defaults.
    // A refused grab is announced by `grabRefused`; the name stays
    // registered without keys until the user picks others.
    // The description is what the desktop shows for it (portal only).
    void registerShortcut(const QString& name, const QKeySequence& defaultKeys, KeyDown onKeyDown,
                          const QString& description = {});

    // The keys in effect for the name: the user's choice or the default;
    // empty when the user chose none or the name is unknown.
    QKeySequence shortcut(const QString& name) const;
    QKeySequence defaultShortcut(const QString& name) const;
    // Whether the keys in effect are grabbed now.
    bool isActive(const QString& name) const;

    // The recorder's change call. Empty keys mean no shortcut. The new keys
    // are grabbed before the old ones are let go, so a refusal keeps the old
    // ones working and stores nothing. Keys without Ctrl, Alt or Super, and
    // keys another name has, are refused before anything is grabbed.
    Change setShortcut(const QString& name, const QKeySequence& keys);
    // Back to the default keys (same rules as `setShortcut`).
    Change resetShortcut(const QString& name);

    // While a recorder listens, our own keys are let go so that typing
    // them records them instead of acting; resuming grabs them again.
    void suspendGrabs();
    void resumeGrabs();

    Route route() const;
    // Keys can reach us now: grabs on X11, a bound portal session.
    bool isAvailable() const;
    // The portal's state while on that route.
    const ShortcutPortal* portal() const { return portal_; }
    // The desktop's words for the keys of a name (portal only; empty when
    // it assigned none).
    QString trigger(const QString& name) const;

    // The settings key under which the user's choice for `name` is kept.
    static DefaultsKey<std::string> settingsKey(const QString& name);

signals:
    // Another program holds these keys; the name has no working keys.
    void grabRefused(const QString& name, const QKeySequence& keys);
    // The portal answered, failed, or the desktop changed its keys.
    void portalChanged();
    // The keys of a name were registered, changed or reset (also where
    // nothing can be grabbed), or a grab of them was refused.
    void keysChanged(const QString& name);

protected:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Entry {
        QKeySequence defaultKeys;
        QKeySequence keys;
        std::optional<X11Chord> grabbed;
        KeyDown onKeyDown;
        QString description;
    };

    void useX11();
    void bindInPortal();
    void portalActivated(const QString& name);

    std::optional<X11Chord> chordOf(const QKeySequence& keys) const;
    bool grab(Entry& entry, const QKeySequence& keys);
    void regrabAll();
    void handleKeyPress(std::uint8_t code, std::uint16_t state, std::uint32_t time);
    void handleKeyRelease(std::uint8_t code, std::uint32_t time);
    // The registered entry whose grabbed keys a key press matches, if any.
    Entry* grabbedEntryFor(std::uint8_t code, std::uint16_t state);
    Change apply(const QString& name, const QKeySequence& keys, bool storeAsDefault);
    Change refusalOf(const QString& name, const QKeySequence& keys) const;

    Defaults& settings_;
    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<X11KeyGrabber> grabber_;
    ShortcutPortal* portal_ = nullptr;
    bool bindPending_ = false;
    std::uint8_t xkbFirstEvent_ = 0;
    bool regrabPending_ = false;
    bool suspended_ = false;
    std::map<QString, Entry> entries_;
    // Keys down now, so auto-repeat does not act again.
    std::vector<std::uint8_t> held_;
    std::uint8_t lastReleasedCode_ = 0;
    std::uint32_t lastReleaseTime_ = 0;
};

}  // namespace morlane
