/*
 * Records one global shortcut through a button and shows what became of the change. While
 * recording, eventFilter takes the button's key events and gives the presses to keyTyped, which
 * waits for more, cancels or calls change. That method asks GlobalShortcuts, then refreshes the
 * button with showKeys and the status line with showOutcome. Grabs are suspended from
 * startRecording until stopRecording or the destructor, and recording_ keeps the two calls paired.
 */
#include "shell/settings/ShortcutRecorder.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/HotKeyTexts.h"
#include "foundation/LocalizedText.h"
#include "shell/ShortcutCaptions.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/LocalizedQString.h"
#include "ui-kit/NamedColors.h"

namespace morlane {

namespace {

// Qt names the logo key "Meta"; Linux desktops call it Super.
QString keysText(const QKeySequence& keys) {
    if (keys.isEmpty()) return text(LocalizedText::none);
    // Meta+K, for example, is shown as Super+K.
    return keys.toString(QKeySequence::NativeText)
        .replace(QStringLiteral("Meta"), QStringLiteral("Super"));
}

// Keys that cannot complete a shortcut by themselves; keyTyped goes on waiting after one of them.
bool isModifier(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R ||
           key == Qt::Key_AltGr || key == Qt::Key_Hyper_L || key == Qt::Key_Hyper_R;
}

// Other flags, such as the one Qt sets for keypad keys, are masked out, so a digit typed on the
// keypad records like one from the main row.
constexpr Qt::KeyboardModifiers keyModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The modifiers held while recording, shown until a key completes them.
QString heldModifiers(Qt::KeyboardModifiers modifiers) {
    if (!(modifiers & keyModifiers)) return text(HotKeyTexts::recordingShortcut);
    // Key_unknown fills the place of the key still to come, and section cuts it off again after
    // the last plus: with Ctrl and Shift held, Ctrl+Shift is left and the text becomes
    // Ctrl+Shift+….
    return keysText(QKeySequence(QKeyCombination(modifiers & keyModifiers, Qt::Key_unknown)))
               .section(QLatin1Char('+'), 0, -2) +
           QStringLiteral("+…");
}

}  // namespace

QString ShortcutRecorder::keysText(const QKeySequence& keys) {
    // The namespace must be named, since the plain name would call this method again without end.
    return morlane::keysText(keys);
}

QString ShortcutRecorder::heldElsewhere(const QKeySequence& wanted, const QKeySequence& kept) {
    return text(HotKeyTexts::shortcutHeldElsewhere) + QLatin1Char(' ') + keysText(wanted) +
           QStringLiteral(". ") + text(HotKeyTexts::shortcutStillInUse) + QLatin1Char(' ') +
           keysText(kept);
}

namespace {

QToolButton* iconButton(const char* symbol, const LocalizedText& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(templateIcon(systemSymbol(symbol)));
    button->setToolTip(text(tip));
    button->setAutoRaise(true);
    // Tab reaches the button, but a click on it leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace

ShortcutRecorder::ShortcutRecorder(GlobalShortcuts& shortcuts, const QString& name, QWidget* parent)
    : QWidget(parent),
      shortcuts_(shortcuts),
      name_(name),
      field_(new QPushButton(this)),
      clear_(iconButton("xmark", HotKeyTexts::clearShortcut, this)),
      reset_(iconButton("repeat", HotKeyTexts::resetShortcut, this)),
      status_(new QLabel(this)) {
    setObjectName(name + QStringLiteral("ShortcutRecorder"));
    field_->setObjectName(name + QStringLiteral("Recorder"));
    clear_->setObjectName(name + QStringLiteral("Clear"));
    reset_->setObjectName(name + QStringLiteral("Reset"));
    status_->setObjectName(name + QStringLiteral("Status"));
    field_->setCheckable(true);
    // Measured from the recording prompt, so that text fits however short the keys shown before it
    // were.
    field_->setMinimumWidth(
        field_->fontMetrics().horizontalAdvance(text(HotKeyTexts::recordingShortcut)) + 32);
    // The filter sees the button's key events before the button does; otherwise Space would click
    // it instead of being recorded.
    field_->installEventFilter(this);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    buttons->addWidget(field_, 1);
    buttons->addWidget(clear_);
    buttons->addWidget(reset_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addLayout(buttons);
    column->addWidget(status_);

    // A checkable button has already toggled when clicked arrives, so the argument is the new
    // state: one click starts recording, the next ends it with the keys unchanged. The setChecked
    // calls in both methods do not emit clicked, so they do not lead back here.
    connect(field_, &QPushButton::clicked, this, [this](bool on) {
        if (on)
            startRecording();
        else
            stopRecording();
    });
    connect(clear_, &QToolButton::clicked, this, [this] { change({}, false); });
    connect(reset_, &QToolButton::clicked, this, [this] { change({}, true); });
    connect(&shortcuts_, &GlobalShortcuts::portalChanged, this, [this] {
        showKeys();
        showStandingState();
    });
    showKeys();
    showStandingState();
}

ShortcutRecorder::~ShortcutRecorder() {
    // A row destroyed in the middle of recording must still give the grabs back, or they would
    // stay suspended.
    if (recording_) shortcuts_.resumeGrabs();
}

void ShortcutRecorder::startRecording() {
    // Suspends once even if called again while recording, because stopRecording resumes once.
    if (!recording_) shortcuts_.suspendGrabs();
    recording_ = true;
    field_->setChecked(true);
    field_->setText(text(HotKeyTexts::recordingShortcut));
    field_->setFocus(Qt::OtherFocusReason);
}

void ShortcutRecorder::stopRecording() {
    if (recording_) shortcuts_.resumeGrabs();
    // Must be cleared before showKeys, which returns early while it is set.
    recording_ = false;
    field_->setChecked(false);
    showKeys();
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_ || !recording_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress:
            keyTyped(static_cast<const QKeyEvent&>(*event));
            return true;
        case QEvent::KeyRelease:
            // Letting go of one modifier shortens the text, and letting go of the last brings the
            // prompt back.
            if (recording_)
                field_->setText(heldModifiers(static_cast<const QKeyEvent&>(*event).modifiers()));
            return true;
        case QEvent::ShortcutOverride:
            // Every key goes to the recorder, none to a window shortcut.
            event->accept();
            return true;
        case QEvent::FocusOut:
            // Leaving the button cancels the recording. The event is not swallowed, so the button
            // still handles its own loss of focus.
            stopRecording();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void ShortcutRecorder::keyTyped(const QKeyEvent& event) {
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers() & keyModifiers;
    // Nothing complete yet: show the modifiers held and keep recording.
    if (isModifier(key) || key == Qt::Key_unknown || key == 0) {
        field_->setText(heldModifiers(event.modifiers()));
        return;
    }
    // Only a bare Esc cancels. With a modifier, as in Ctrl+Esc, it is recorded like another key,
    // and the same goes for Backspace and Delete below.
    if (!modifiers && key == Qt::Key_Escape) {
        stopRecording();
        return;
    }
    // Recording ends before the change is made, so the grabs are resumed first and showKeys can
    // show the result.
    stopRecording();
    if (!modifiers && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        change({}, false);
        return;
    }
    // A key without a modifier gets this far too; whether it is accepted is for GlobalShortcuts to
    // say, and needsModifier is one of its answers.
    change(QKeySequence(QKeyCombination(modifiers, Qt::Key(key))), false);
}

void ShortcutRecorder::change(const QKeySequence& keys, bool toDefault) {
    // Read before the change, because a refusal names these keys as the ones still in use.
    const QKeySequence before = shortcuts_.shortcut(name_);
    const QKeySequence wanted = toDefault ? shortcuts_.defaultShortcut(name_) : keys;
    const auto outcome =
        toDefault ? shortcuts_.resetShortcut(name_) : shortcuts_.setShortcut(name_, wanted);
    showKeys();
    showOutcome(outcome, wanted, before);
}

void ShortcutRecorder::showOutcome(GlobalShortcuts::Change outcome, const QKeySequence& wanted,
                                   const QKeySequence& kept) {
    using Change = GlobalShortcuts::Change;
    switch (outcome) {
        case Change::changed:
            // Takes away a message left by an earlier attempt.
            say({}, false);
            break;
        case Change::unavailable:
            showStandingState();
            break;
        case Change::refused:
            // The old keys stay, working or not (taken since the start).
            say(heldElsewhere(wanted, shortcuts_.isActive(name_) ? kept : QKeySequence()), true);
            break;
        case Change::needsModifier:
            say(text(HotKeyTexts::shortcutNeedsModifier), true);
            break;
        case Change::taken:
            // The outcome does not say who has the keys, so the rows are searched for another
            // shortcut with the same ones and its caption goes into the message.
            for (const auto& row : shortcutRows()) {
                const QString other = QString::fromLatin1(row.name);
                if (other != name_ && shortcuts_.shortcut(other) == wanted)
                    say(text(HotKeyTexts::shortcutTaken) + QStringLiteral(" \u201c") +
                            text(row.caption) + QStringLiteral("\u201d"),
                        true);
            }
            break;
        case Change::desktopChooses:
            // The status line stays as it was; change has already refreshed the button.
            break;
        case Change::unsupported:
        case Change::unknownName:
            say(text(HotKeyTexts::shortcutUnsupported), true);
            break;
    }
}

void ShortcutRecorder::showKeys() {
    // A portalChanged signal may arrive during recording and must not overwrite the prompt or the
    // held modifiers. stopRecording calls this again afterwards.
    if (recording_) return;
    // Through the portal the desktop owns the keys: the row shows its words
    // for them and changes nothing here.
    const bool desktopChooses = shortcuts_.route() == GlobalShortcuts::Route::portal;
    field_->setEnabled(!desktopChooses);
    clear_->setVisible(!desktopChooses);
    reset_->setVisible(!desktopChooses);
    if (desktopChooses) {
        const QString trigger = shortcuts_.trigger(name_);
        // The desktop's own words come first; without them the text says that nothing is assigned,
        // or is a dash when shortcuts are not available at all.
        field_->setText(!trigger.isEmpty()         ? trigger
                        : shortcuts_.isAvailable() ? text(HotKeyTexts::triggerNotAssigned)
                                                   : QStringLiteral("—"));
        return;
    }
    field_->setText(keysText(shortcuts_.shortcut(name_)));
    // Clearing is offered only while there are keys to take away, and resetting only while they
    // differ from the default.
    clear_->setEnabled(!shortcuts_.shortcut(name_).isEmpty());
    reset_->setEnabled(shortcuts_.shortcut(name_) != shortcuts_.defaultShortcut(name_));
}

// Keys in effect that another program took before we could grab them. A
// session where nothing can be grabbed is the pane's one note, not each
// row's.
void ShortcutRecorder::showStandingState() {
    const QKeySequence keys = shortcuts_.shortcut(name_);
    // An empty shortcut is a choice and not a failure, so it gives no message. On routes other
    // than x11 the line is cleared.
    if (shortcuts_.route() == GlobalShortcuts::Route::x11 && !keys.isEmpty() &&
        !shortcuts_.isActive(name_))
        say(text(HotKeyTexts::shortcutNotGrabbed), true);
    else
        say({}, false);
}

void ShortcutRecorder::say(const QString& message, bool isRefusal) {
    status_->setText(message);
    // A hidden label takes no room in the column, so a row with nothing to say is only as high as
    // its buttons.
    status_->setVisible(!message.isEmpty());
    statusIsRefusal_ = isRefusal;
    applyStatusColour();
}

void ShortcutRecorder::applyStatusColour() {
    QPalette palette = status_->palette();
    // The ordinary colour comes from this widget's palette, since the label's own may still hold
    // the red set here before. The class name is needed because the local variable hides the
    // method.
    const QColor colour = statusIsRefusal_ ? NamedColors::red().color()
                                           : QWidget::palette().color(QPalette::PlaceholderText);
    palette.setColor(QPalette::WindowText, colour);
    status_->setPalette(palette);
}

void ShortcutRecorder::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The colour set on the label does not follow a change of theme, so it is worked out again
    // from the new palette.
    if (event->type() == QEvent::PaletteChange) applyStatusColour();
}

QString ShortcutRecorder::statusText() const {
    // isHidden looks at the label's own flag; isVisible would also be false while the whole window
    // is closed.
    return status_->isHidden() ? QString() : status_->text();
}

}  // namespace morlane
