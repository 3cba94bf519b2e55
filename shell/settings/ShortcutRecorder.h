#pragma once

#include <QKeySequence>
#include <QWidget>

#include "platform/qt/GlobalShortcuts.h"

class QKeyEvent;
class QLabel;
class QPushButton;
class QToolButton;

namespace morlane {

// The recorder of one global shortcut: a button showing the keys in effect;
// pressed, it takes the next keys typed as the new shortcut (Esc leaves the
// old one, Backspace or Delete alone means none). A clear button takes the
// keys away, a reset button brings back the default. The shortcut component
// decides; beneath the button the recorder says what came of a change that
// did not work (keys held by another program, already used here, without a
// modifier), and on opening why keys in effect do not work. Object names
// start with the shortcut's name: "<name>Recorder", "<name>Clear",
// "<name>Reset", "<name>Status".
class ShortcutRecorder final : public QWidget {
public:
    ShortcutRecorder(GlobalShortcuts& shortcuts, const QString& name, QWidget* parent = nullptr);

    bool isRecording() const { return recording_; }
    // Takes the keys of the next key press (the button's click).
    void startRecording();
    // The status line's text; empty when there is nothing to say.
    QString statusText() const;
    // What a refusal by another program says: the keys asked for and the
    // keys that still work (none, when the old ones were taken too).
    static QString heldElsewhere(const QKeySequence& wanted, const QKeySequence& kept);
    // Keys as the recorder shows them ("None" for none).
    static QString keysText(const QKeySequence& keys);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void stopRecording();
    void keyTyped(const QKeyEvent& event);
    void change(const QKeySequence& keys, bool toDefault);
    void showOutcome(GlobalShortcuts::Change outcome, const QKeySequence& wanted,
                     const QKeySequence& kept);
    void showKeys();
    void showStandingState();
    void say(const QString& text, bool isRefusal);
    void applyStatusColour();

    GlobalShortcuts& shortcuts_;
    QString name_;
    QPushButton* field_;
    QToolButton* clear_;
    QToolButton* reset_;
    QLabel* status_;
    bool recording_ = false;
    bool statusIsRefusal_ = false;
};

}  // namespace morlane
