#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <vector>

#include "platform/qt/PortalRequest.h"

namespace morlane {

// Global shortcuts through the desktop's GlobalShortcuts portal, where no
// program may grab keys itself (Wayland): one session, the shortcuts bound
// in it by name with a description and the keys we would like, and the
// desktop's Activated signal for each press. The desktop owns the choice of
// keys; what it reports for each shortcut is kept as its trigger.
class ShortcutPortal final : public QObject {
    Q_OBJECT

public:
    struct Shortcut {
        QString name;
        QString description;
        QKeySequence preferredKeys;
    };
    enum class State { idle, binding, bound, cancelled, failed, missing };

    explicit ShortcutPortal(QDBusConnection bus,
                            std::chrono::milliseconds answerLimit = PortalRequest::defaultLimit,
                            QObject* parent = nullptr);

    // Opens the session if there is none yet and binds these shortcuts in
    // it (the whole list each time, as the portal takes it).
    void bind(std::vector<Shortcut> shortcuts);

    State state() const { return state_; }
    // What went wrong, for the user, once failed or missing.
    QString failure() const { return failure_; }
    // The desktop's words for the keys of a shortcut (empty: none yet).
    QString trigger(const QString& name) const;

    // The portal's form of keys: "CTRL+ALT+space", "LOGO+bracketright".
    static QString triggerText(const QKeySequence& keys);

signals:
    void activated(const QString& name);
    // The state or the reported triggers changed.
    void changed();

private slots:
    void onActivated(const QDBusMessage& message);
    void onShortcutsChanged(const QDBusMessage& message);

private:
    void createSession();
    void bindInSession();
    void readTriggers(const QVariant& list);
    void fail(const PortalRequest::Result& result);

    QDBusConnection bus_;
    std::chrono::milliseconds limit_;
    std::vector<Shortcut> wanted_;
    QString session_;
    State state_ = State::idle;
    QString failure_;
    std::vector<std::pair<QString, QString>> triggers_;
    bool rebindPending_ = false;
};

}  // namespace morlane
