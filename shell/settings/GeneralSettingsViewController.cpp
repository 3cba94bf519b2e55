/*
 * Builds the general pane and passes the user's changes on. Construction runs in two steps:
 * buildRows lays out the form and connects the signals, then fillValues sets texts and stored
 * values. Afterwards the corner and the font size go to the model, launch at login goes to its own
 * service, and a failure there is shown as a toast. Shortcut rows exist only when the shortcuts
 * service is given, and the note under them is rewritten whenever the portal reports a change.
 */
#include "shell/settings/GeneralSettingsViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <array>

#include "foundation/HotKeyTexts.h"
#include "foundation/LocalizedText.h"
#include "platform/qt/GlobalShortcuts.h"
#include "shell/ShortcutCaptions.h"
#include "shell/core/LaunchAtLogin.h"
#include "shell/settings/ShortcutRecorder.h"
#include "ui-kit/ImageAsset.h"
#include "ui-kit/LocalizedQString.h"
#include "ui-kit/PinToEdges.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {

namespace {

// The title is held by reference, so it must name an object that outlives the table, as a static
// member does. Binding the reference reads nothing, so the table does not depend on the texts
// being initialized before it.
struct CornerItem {
    CornerOption corner;
    const LocalizedText& title;
};
// The order here is the order in the combo box and nothing more: each entry carries its corner's
// number as data, so entries can be moved without changing what a stored value means.
const std::array<CornerItem, 5> cornerItems{{
    {CornerOption::none, LocalizedText::none},
    {CornerOption::topLeft, LocalizedText::topLeft},
    {CornerOption::topRight, LocalizedText::topRight},
    {CornerOption::bottomLeft, LocalizedText::bottomLeft},
    {CornerOption::bottomRight, LocalizedText::bottomRight},
}};

// The slider's range: the sizes message text stays readable at.
constexpr int smallestFontSize = 10;
constexpr int largestFontSize = 24;
constexpr double errorToastSeconds = 3;

}  // namespace

GeneralSettingsViewController::GeneralSettingsViewController(Services services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      model_(services.defaults, services.notifications, services.scheduler, services.pendingSaves),
      form_(new QFormLayout(this)),
      launchLabel_(new QLabel(this)),
      launchCheckButton_(new QCheckBox(this)),
      hotCornerLabel_(new QLabel(this)),
      hotCornerButton_(new QComboBox(this)),
      fontLabel_(new QLabel(this)),
      fontSlider_(new QSlider(Qt::Horizontal, this)),
      fontSizeLabel_(new QLabel(this)) {
    setObjectName(QStringLiteral("GeneralSettingsViewController"));
    // The rows come first, because fillValues writes into them and showHotCornerUnavailable looks
    // up a row in the finished form. The signals are already connected by then, so filling must
    // not set off a change by itself.
    buildRows();
    fillValues();
}

void GeneralSettingsViewController::buildRows() {
    launchLabel_->setObjectName(QStringLiteral("launchLabel"));
    launchCheckButton_->setObjectName(QStringLiteral("launchCheckButton"));
    hotCornerLabel_->setObjectName(QStringLiteral("hotCornerLabel"));
    hotCornerButton_->setObjectName(QStringLiteral("hotCornerButton"));
    fontLabel_->setObjectName(QStringLiteral("fontLabel"));
    fontSlider_->setObjectName(QStringLiteral("fontSlider"));
    fontSizeLabel_->setObjectName(QStringLiteral("fontSizeLabel"));

    form_->setContentsMargins(24, 20, 24, 20);
    form_->setHorizontalSpacing(12);
    form_->setVerticalSpacing(14);
    form_->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form_->addRow(launchLabel_, launchCheckButton_);
    addShortcutRows();
    form_->addRow(hotCornerLabel_, hotCornerButton_);

    fontSlider_->setRange(smallestFontSize, largestFontSize);
    fontSlider_->setSingleStep(1);
    fontSlider_->setPageStep(2);
    fontSlider_->setTickPosition(QSlider::TicksBelow);
    fontSlider_->setTickInterval(1);
    fontSlider_->setMinimumWidth(220);
    // A fixed least width, measured as three zeros, keeps the slider from changing length as the
    // number beside it changes.
    fontSizeLabel_->setMinimumWidth(
        fontSizeLabel_->fontMetrics().horizontalAdvance(QStringLiteral("000")));
    fontSizeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(fontSlider_, 1);
    fontRow->addWidget(fontSizeLabel_);
    form_->addRow(fontLabel_, fontRow);

    // clicked and activated answer only to the user, not to setChecked or setCurrentIndex, so
    // filling the pane stores nothing through these two. valueChanged also fires on setValue,
    // which is why fillValues blocks the slider's signals.
    connect(launchCheckButton_, &QCheckBox::clicked, this,
            [this](bool checked) { launchAction(checked); });
    connect(hotCornerButton_, &QComboBox::activated, this,
            [this](int index) { onHotCornerPosition(index); });
    connect(fontSlider_, &QSlider::valueChanged, this, [this](int value) { sliderAction(value); });
}

// Each recorder sits in its container, pinned to its edges, beside its
// caption.
void GeneralSettingsViewController::addShortcutRows() {
    // Returning here leaves recorders_ empty and shortcutNote_ null. showShortcutNote uses the
    // service and the label unchecked, so it may be called only when this test has passed.
    if (!services_.shortcuts) return;
    for (const auto& row : shortcutRows()) {
        auto* label = new QLabel(text(row.caption), this);
        label->setObjectName(QString::fromLatin1(row.label));
        auto* container = new QWidget(this);
        container->setObjectName(QString::fromLatin1(row.container));
        auto* recorder =
            new ShortcutRecorder(*services_.shortcuts, QString::fromLatin1(row.name), container);
        pinToEdges(*container, *recorder);
        recorders_.push_back(recorder);
        form_->addRow(label, container);
    }
    // How the keys reach us, when that is not by grabs: said once, under
    // the rows, and kept up to date as the portal answers.
    shortcutNote_ = new QLabel(this);
    shortcutNote_->setObjectName(QStringLiteral("shortcutNote"));
    shortcutNote_->setWordWrap(true);
    shortcutNote_->setTextFormat(Qt::RichText);
    shortcutNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shortcutNote_->setForegroundRole(QPalette::PlaceholderText);
    form_->addRow(QString(), shortcutNote_);
    // With the pane as context object the connection ends when the pane is destroyed, so a later
    // change in the portal cannot reach a label that is gone.
    connect(services_.shortcuts, &GlobalShortcuts::portalChanged, this,
            [this] { showShortcutNote(); });
    showShortcutNote();
}

void GeneralSettingsViewController::showShortcutNote() {
    const QString note = shortcutNoteText(*services_.shortcuts);
    // The command gets a line of its own, to be read and copied whole.
    const QString command = QStringLiteral("morlane --toggle-panel");
    // The label renders rich text, so the note is escaped first, as a portal's failure text may
    // hold "<" or "&", and the tags are put in afterwards. Escaping does not alter the command, so
    // it is still found. The space before it gives way to the break: "run morlane --toggle-panel"
    // becomes "run<br><code>morlane --toggle-panel</code>". A note without the command passes
    // through unchanged.
    shortcutNote_->setText(note.toHtmlEscaped().replace(
        QLatin1Char(' ') + command,
        QStringLiteral("<br><code>") + command + QStringLiteral("</code>")));
    shortcutNote_->setVisible(!note.isEmpty());
}

// Decides by route first and, on the portal route, by the portal's state. An empty result means
// there is nothing to explain, and showShortcutNote then hides the label.
QString GeneralSettingsViewController::shortcutNoteText(const GlobalShortcuts& shortcuts) {
    const QString useCommand = text(HotKeyTexts::shortcutsUseCommand);
    switch (shortcuts.route()) {
        case GlobalShortcuts::Route::x11:
            return {};
        case GlobalShortcuts::Route::none:
            return useCommand;
        case GlobalShortcuts::Route::portal:
            break;
    }
    // Only the portal route gets this far. The pointer is not tested, so that route must come with
    // a portal.
    const ShortcutPortal& portal = *shortcuts.portal();
    switch (portal.state()) {
        case ShortcutPortal::State::idle:
        case ShortcutPortal::State::binding:
            return text(HotKeyTexts::shortcutsAskingDesktop);
        case ShortcutPortal::State::bound:
            return text(HotKeyTexts::shortcutsByDesktop);
        case ShortcutPortal::State::cancelled:
            return useCommand;
        case ShortcutPortal::State::failed:
        case ShortcutPortal::State::missing:
            break;
    }
    // A failure text is added in brackets: "timed out" gives the advice to use the command
    // followed by " (timed out)". With no failure text the advice stands alone, without empty
    // brackets.
    return portal.failure().isEmpty()
               ? useCommand
               : useCommand + QStringLiteral(" (") + portal.failure() + QStringLiteral(")");
}

// The match is on the object name, "x" being looked for as "xShortcutRecorder". addShortcutRows
// does not set that name, so it has to come from the recorder itself.
ShortcutRecorder* GeneralSettingsViewController::recorder(const QString& name) const {
    for (auto* recorder : recorders_)
        if (recorder->objectName() == name + QStringLiteral("ShortcutRecorder")) return recorder;
    return nullptr;
}

// Meant to run once, from the constructor: addItem appends, so a second run would list the corners
// twice and, on Wayland, insert a second note.
void GeneralSettingsViewController::fillValues() {
    launchCheckButton_->setChecked(services_.launchAtLogin.isEnabled());
    launchLabel_->setText(text(LocalizedText::launch));
    launchCheckButton_->setText(text(LocalizedText::launchAtLogin));
    hotCornerLabel_->setText(text(LocalizedText::hotCorner));
    hotCornerLabel_->setToolTip(text(LocalizedText::hotCornerTips));

    const std::int64_t size = model_.fontSize();
    {
        // setValue emits valueChanged, which would send the stored size back to the model as if
        // the user had moved the slider.
        const QSignalBlocker quiet(fontSlider_);
        fontSlider_->setValue(static_cast<int>(size));
    }
    fontLabel_->setText(text(LocalizedText::font));
    fontSizeLabel_->setText(QString::number(size));

    const CornerOption stored = model_.corner();
    for (const auto& item : cornerItems) {
        // The corner's number is kept as decimal text, the form in which onHotCornerPosition hands
        // it to the model.
        hotCornerButton_->addItem(text(item.title),
                                  QString::number(static_cast<std::int64_t>(item.corner)));
        // The entry just added is the last one, so its index is count() - 1. If the stored corner
        // matches no entry, the box stays on the first, "none".
        if (item.corner == stored) hotCornerButton_->setCurrentIndex(hotCornerButton_->count() - 1);
    }
    hotCornerButton_->setToolTip(text(LocalizedText::hotCornerTips));
    // Comes last, because it replaces the tooltip set just above with the reason.
    if (services_.waylandSession) showHotCornerUnavailable();
}

void GeneralSettingsViewController::showHotCornerUnavailable() {
    const QString reason = text(HotKeyTexts::hotCornerUnavailable);
    hotCornerButton_->setEnabled(false);
    hotCornerButton_->setToolTip(reason);
    auto* note = new QLabel(reason, this);
    note->setObjectName(QStringLiteral("hotCornerNote"));
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    int row = 0;
    // The row is asked for rather than counted, since the shortcut rows above it may or may not be
    // there. Without them launch is row 0 and the hot corner row 1, so the note goes in at row 2.
    form_->getWidgetPosition(hotCornerButton_, &row, nullptr);
    form_->insertRow(row + 1, QString(), note);
}

void GeneralSettingsViewController::launchAction(bool checked) {
    const auto failure = services_.launchAtLogin.setEnabled(checked);
    // The result holds a text only on failure. After a success the box already shows the new
    // state, because the click flipped it before this ran.
    if (!failure) return;
    // The box shows what is on disk, which the failed change left alone.
    const QSignalBlocker quiet(launchCheckButton_);
    // Since the box has already flipped, the opposite of "checked" is its state before the click.
    launchCheckButton_->setChecked(!checked);
    services_.toast.show(ToastKind::error, this,
                         LocalizedText::launchAtLoginFailed.value() + " " + *failure, std::nullopt,
                         errorToastSeconds);
}

void GeneralSettingsViewController::onHotCornerPosition(int index) {
    model_.chooseCorner(hotCornerButton_->itemData(index).toString().toStdString());
}

void GeneralSettingsViewController::sliderAction(int value) {
    // The number shown is the one the model returns, not the raw slider position, so the label
    // follows whatever size the model settled on.
    fontSizeLabel_->setText(QString::number(model_.moveFontSlider(value)));
}

QString GeneralSettingsViewController::paneIdentifier() const {
    return QStringLiteral("general");
}

QString GeneralSettingsViewController::paneTitle() const {
    return text(LocalizedText::general);
}

QIcon GeneralSettingsViewController::toolbarItemIcon() const {
    return templateIcon(systemSymbol("gearshape"));
}

QString GeneralSettingsViewController::toolbarItemDescription() const {
    return text(LocalizedText::generalSettings);
}

}  // namespace morlane
