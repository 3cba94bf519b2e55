#pragma once

#include <QObject>

class QSocketNotifier;

namespace morlane {

// Turns SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C in a terminal)
// into an orderly quit of the event loop, so queued keychain writes and
// open transfers are wound down as when the window closes. The handler only
// writes a byte to a pipe; the quit happens on the main thread.
class TerminationSignals final : public QObject {
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace morlane
