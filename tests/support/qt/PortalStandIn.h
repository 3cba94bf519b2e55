#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariantMap>
#include <vector>

namespace morlane::test {

// A stand-in for the desktop portal's GlobalShortcuts and Screenshot
// interfaces on a private bus, built from their published descriptions:
// methods answer with a request object path at once and the result follows
// as that request's Response signal (0 success, 1 cancelled, 2 other), or
// never. It records what it was asked and sends Activated on demand.
class PortalStandIn final : public QDBusVirtualObject {
public:
    enum class Answer { success, cancel, fail, silent };

    struct BoundShortcut {
        QString name;
        QString description;
        QString preferredTrigger;
    };

    // Takes the portal's bus name and object on `connection`.
    explicit PortalStandIn(QDBusConnection connection);
    ~PortalStandIn() override;
    bool isOffered() const { return offered_; }

    Answer sessionAnswer = Answer::success;
    Answer bindAnswer = Answer::success;
    Answer screenshotAnswer = Answer::success;
    // The file URI a screenshot answer carries.
    QString screenshotUri;

    // What the program asked for.
    std::vector<BoundShortcut> bound;
    int sessionsCreated = 0;
    int bindCalls = 0;
    int screenshotCalls = 0;
    QVariantMap lastScreenshotOptions;
    // The session handle given out last.
    QString session;

    // The desktop's words for a bound shortcut's keys.
    static QString describedTrigger(const QString& preferredTrigger);

    // The user pressed a bound shortcut (in `session`, or another one).
    void activate(const QString& name, const QString& inSession = {});
    // The user gave a bound shortcut other keys in the desktop's settings.
    void changeTrigger(const QString& name, const QString& preferredTrigger);

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

private:
    QString answerRequest(const QDBusMessage& message, const QVariantMap& options, Answer answer,
                          const QVariantMap& results);
    void createSession(const QDBusMessage& message);
    void bindShortcuts(const QDBusMessage& message);
    void screenshot(const QDBusMessage& message);
    QVariant boundList() const;

    QDBusConnection connection_;
    bool offered_ = false;
};

}  // namespace morlane::test
