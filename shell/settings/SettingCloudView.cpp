/*
 * Edits the settings of the sync server and shows how sync stands with it. The constructor builds
 * the form, loads the stored values through fillFields() and shows the current status, after which
 * a binding repaints the dot and the text on each published change. saveAction() runs in two
 * stages: it checks the fields first, then hands the password to the secret store together with a
 * callback that stores the rest. That callback owns copies of what it needs, so it can finish
 * without the pane.
 */
#include "shell/settings/SettingCloudView.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include "foundation/LocalizedText.h"
#include "platform/Defaults.h"
#include "platform/SecretStore.h"
#include "platform/qt/PublishedBinding.h"
#include "shell/settings/KeyPaneServices.h"
#include "sync/CloudServerSettings.h"
#include "sync/CloudSettingsFields.h"
#include "ui-kit/LocalizedQString.h"
#include "ui-kit/NamedColors.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {

namespace {

constexpr double toastSeconds = 3;

// A round light beside the status line: green when sync works, orange while
// it asks the server, grey while it is not set up, red when it cannot work.
// The colour is read when painted, so it follows light and dark.
class StatusDot final : public QWidget {
public:
    explicit StatusDot(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("statusDot"));
        // The widget never grows with the layout, so the light stays round.
        setFixedSize(12, 12);
    }

    void setState(CloudAccountStatus::State state) {
        state_ = state;
        // Only schedules a repaint; color() looks up the colour when paintEvent() runs.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color());
        // Inset by 1 on each side, the 12 by 12 widget holds a circle 10 across, which leaves its
        // antialiased edge room inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    QColor color() const {
        using State = CloudAccountStatus::State;
        switch (state_) {
            case State::available:
                return NamedColors::green().color();
            case State::checking:
                return NamedColors::orange().color();
            case State::notConfigured:
                return palette().color(QPalette::Mid);
            // Every state not named above is shown red, so a newly added state counts as a failure
            // until it gets a case of its own.
            default:
                return NamedColors::red().color();
        }
    }

    CloudAccountStatus::State state_ = CloudAccountStatus::State::notConfigured;
};

QLineEdit* field(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QLabel* label(QWidget* parent, const char* name) {
    auto* text = new QLabel(parent);
    text->setObjectName(QString::fromLatin1(name));
    return text;
}

}  // namespace

// services_ is declared first and so is ready when note_ takes the secret store from it.
// statusDot_ is held as a plain QWidget because StatusDot is known only inside this source file.
SettingCloudView::SettingCloudView(Services services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      introLabel_(label(this, "introLabel")),
      hostLabel_(label(this, "hostLabel")),
      hostField_(field(this, "hostField")),
      portLabel_(label(this, "portLabel")),
      portField_(field(this, "portField")),
      databaseLabel_(label(this, "databaseLabel")),
      databaseField_(field(this, "databaseField")),
      userLabel_(label(this, "userLabel")),
      userField_(field(this, "userField")),
      passwordLabel_(label(this, "passwordLabel")),
      passwordField_(field(this, "passwordField")),
      statusLabel_(label(this, "statusLabel")),
      statusDot_(new StatusDot(this)),
      statusField_(label(this, "statusField")),
      note_(new SecretServiceNote(services_.secrets, this)),
      saveButton_(new QPushButton(this)) {
    setObjectName(QStringLiteral("SettingCloudView"));
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    introLabel_->setWordWrap(true);
    introLabel_->setForegroundRole(QPalette::PlaceholderText);
    hostField_->setMinimumWidth(320);
    hostField_->setClearButtonEnabled(true);
    portField_->setMaximumWidth(90);
    passwordField_->setEchoMode(QLineEdit::Password);
    statusField_->setWordWrap(true);
    statusField_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    saveButton_->setDefault(true);

    auto* form = makeKeyPaneForm();
    form->addRow(hostLabel_, hostField_);
    form->addRow(portLabel_, portField_);
    form->addRow(databaseLabel_, databaseField_);
    form->addRow(userLabel_, userField_);
    form->addRow(passwordLabel_, passwordField_);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    // Aligned to the top so the dot stays beside the first line when a long status wraps; the text
    // takes all the remaining width.
    statusRow->addWidget(statusDot_, 0, Qt::AlignTop);
    statusRow->addWidget(statusField_, 1);
    form->addRow(statusLabel_, statusRow);
    // The dot sits on the first line of the status text.
    statusRow->setContentsMargins(0, (statusField_->fontMetrics().height() - 12) / 2, 0, 0);

    layOutKeyPane(this, introLabel_, form, note_, saveButton_);

    connect(saveButton_, &QPushButton::clicked, this, [this] { saveAction(); });
    fillFields();
    // Replaces the dot's initial grey and the empty text with the status sync has now.
    showStatus(services_.status.value());
    bindPublished(services_.status, this,
                  [this](const CloudAccountStatus& status) { showStatus(status); });
}

void SettingCloudView::fillFields() {
    introLabel_->setText(text(LocalizedText::cloudIntro));
    hostLabel_->setText(text(LocalizedText::cloudHost));
    hostField_->setPlaceholderText(text(LocalizedText::cloudHostPlaceholder));
    portLabel_->setText(text(LocalizedText::cloudPort));
    // Visible only while the field is empty, as a hint; the field itself is filled with the stored
    // port below.
    portField_->setPlaceholderText(QString::number(CloudServerSettings::defaultPort));
    databaseLabel_->setText(text(LocalizedText::cloudDatabase));
    userLabel_->setText(text(LocalizedText::cloudUser));
    passwordLabel_->setText(text(LocalizedText::cloudPassword));
    statusLabel_->setText(text(LocalizedText::cloudStatus));
    saveButton_->setText(text(LocalizedText::save));

    const auto settings = CloudServerSettings::load(services_.defaults);
    hostField_->setText(QString::fromStdString(settings.host));
    portField_->setText(QString::number(settings.port));
    databaseField_->setText(QString::fromStdString(settings.database));
    userField_->setText(QString::fromStdString(settings.user));
    // A password that is not stored shows as an empty field. saveAction() makes the same
    // substitution when it compares, so the two must stay alike.
    passwordField_->setText(
        QString::fromStdString(CloudServerSettings::loadPassword(services_.secrets).value_or("")));
}

void SettingCloudView::showStatus(const CloudAccountStatus& status) {
    // The cast holds because the constructor puts nothing but a StatusDot into this member.
    static_cast<StatusDot*>(statusDot_)->setState(status.state);
    statusField_->setText(QString::fromStdString(describe(status)));
}

// Refused fields end in an error toast before anything is stored or the button is switched off, so
// the user can correct them and save again.
void SettingCloudView::saveAction() {
    CloudServerSettings settings;
    try {
        settings =
            readCloudFields(hostField_->text().toStdString(), portField_->text().toStdString(),
                            databaseField_->text().toStdString(), userField_->text().toStdString());
    } catch (...) {
        services_.toast.showError(std::current_exception(), this);
        return;
    }
    // What will be stored is what the fields show.
    hostField_->setText(QString::fromStdString(settings.host));
    portField_->setText(QString::number(settings.port));
    databaseField_->setText(QString::fromStdString(settings.database));
    userField_->setText(QString::fromStdString(settings.user));
    // Off until finished runs, so a second click cannot start another save while the keychain
    // write is pending.
    saveButton_->setEnabled(false);

    // Captures copies and a QPointer, not this. Edits made while the write is pending do not
    // change what gets stored. The references inside the copied services still require the
    // defaults and the toast to outlive the write.
    auto finished = [guard = QPointer<SettingCloudView>(this), settings,
                     services = services_](const SecretStore::WriteResult& result) {
        // This part comes before the guard test, so the settings are stored and sync is told even
        // when the pane is gone. They are saved before the notice, so that sync can read the new
        // values. An empty std::function would throw when called, hence the test.
        if (result) {
            settings.save(services.defaults);
            if (services.settingsChanged) services.settingsChanged();
        }
        // Everything from here on touches the pane or shows a toast over it, so it needs the pane
        // alive.
        if (!guard) return;
        guard->saveButton_->setEnabled(true);
        guard->note_->refresh();
        if (result) {
            services.toast.show(ToastKind::success, guard, LocalizedText::saveSuccess, std::nullopt,
                                toastSeconds);
        } else {
            services.toast.show(ToastKind::error, guard,
                                LocalizedText::keychainWriteFailed.value() + " " + result.reason,
                                std::nullopt, toastSeconds);
        }
    };
    // A password kept as it was needs no keychain write (and no keychain).
    const std::string password = passwordField_->text().toStdString();
    // With no stored password and an empty field both sides are "", which counts as unchanged. The
    // other settings are still saved, by calling finished directly with a successful result and no
    // reason.
    if (CloudServerSettings::loadPassword(services_.secrets).value_or("") == password) {
        finished({true, {}});
        return;
    }
    // Here finished runs with the store's own result. If the write failed, the server settings
    // stay as they were and the toast gives the reason.
    CloudServerSettings::savePassword(services_.secrets, password, std::move(finished));
}

}  // namespace morlane
