/*
 * Edits the host and public key of the built-in server in one small form. The stored settings fill
 * the fields at construction. A click on Save turns the field texts into a settings value; that
 * either throws a typed refusal, shown as a toast, or gives a value that is written, read back
 * into the fields and announced. The write has to come before the notification, so that whoever
 * reads the defaults in answer to it finds the new values.
 */
#include "shell/settings/BuildInServerSection.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <string>

#include "ai-client/BuildInServerSettings.h"
#include "engine/Notifications.h"
#include "foundation/LocalizedText.h"
#include "platform/NotificationCenter.h"
#include "ui-kit/LocalizedQString.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {

namespace {

constexpr double sectionToastSeconds = 3;

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// kind added later. Until it gets a case, the return after the switch gives it the invalid-key
// text.
const LocalizedText& refusal(BuildInServerSettingsError::Kind kind) {
    switch (kind) {
        case BuildInServerSettingsError::Kind::hostMissing:
            return LocalizedText::buildInServerHostNeeded;
        case BuildInServerSettingsError::Kind::publicKeyMissing:
            return LocalizedText::buildInServerKeyNeeded;
        case BuildInServerSettingsError::Kind::invalidHost:
            return LocalizedText::buildInServerInvalidHost;
        case BuildInServerSettingsError::Kind::invalidPublicKey:
            return LocalizedText::buildInServerInvalidKey;
    }
    return LocalizedText::buildInServerInvalidKey;
}

}  // namespace

BuildInServerSection::BuildInServerSection(Services services, const QFont& headingFont,
                                           QWidget* parent)
    : QWidget(parent),
      services_(services),
      heading_(new QLabel(this)),
      hostField_(new QLineEdit(this)),
      keyField_(new QPlainTextEdit(this)),
      saveButton_(new QPushButton(this)) {
    setObjectName(QStringLiteral("buildInServerSection"));
    heading_->setObjectName(QStringLiteral("buildInServerLabel"));
    hostField_->setObjectName(QStringLiteral("buildInServerHostField"));
    keyField_->setObjectName(QStringLiteral("buildInServerKeyField"));
    keyField_->verticalScrollBar()->setObjectName(QStringLiteral("buildInServerKeyVerticalBar"));
    keyField_->horizontalScrollBar()->setObjectName(
        QStringLiteral("buildInServerKeyHorizontalBar"));
    saveButton_->setObjectName(QStringLiteral("buildInServerSaveButton"));
    heading_->setText(text(LocalizedText::buildInAIServer));
    hostField_->setPlaceholderText(QStringLiteral("ai.example.com"));
    keyField_->setPlaceholderText(QStringLiteral("-----BEGIN PUBLIC KEY-----"));
    saveButton_->setText(text(LocalizedText::save));
    layOut(headingFont);
    fill();
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveAction(); });
}

void BuildInServerSection::layOut(const QFont& headingFont) {
    heading_->setFont(headingFont);
    // A PEM key is a few lines of base64, read best in a fixed-width font.
    keyField_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    keyField_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Without this the Tab key would type a tab character into the key instead of moving the focus
    // on.
    keyField_->setTabChangesFocus(true);
    // Five text lines, the frame at top and bottom, and 8 pixels to spare: with a line spacing of
    // 16 and a frame of 1 that is 80 + 2 + 8 = 90. The font must be set before this, since the
    // height comes from its metrics.
    keyField_->setFixedHeight(keyField_->fontMetrics().lineSpacing() * 5 +
                              2 * keyField_->frameWidth() + 8);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* hostLabel = new QLabel(text(LocalizedText::buildInServerHost), this);
    hostLabel->setObjectName(QStringLiteral("buildInServerHostLabel"));
    auto* keyLabel = new QLabel(text(LocalizedText::buildInServerPublicKey), this);
    keyLabel->setObjectName(QStringLiteral("buildInServerKeyLabel"));
    form->addRow(hostLabel, hostField_);
    form->addRow(keyLabel, keyField_);
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveRow->addWidget(saveButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(heading_);
    layout->addLayout(form);
    layout->addLayout(saveRow);
    // The account follows, under its own heading.
    layout->addWidget(separator);
}

// Over the whole tab, as its other results are.
QWidget* BuildInServerSection::toastHost() {
    // Looked up at each call, so a section moved into another container takes its toasts along;
    // without a parent the section itself carries them.
    return parentWidget() ? parentWidget() : this;
}

void BuildInServerSection::fill() {
    const auto stored = BuildInServerSettings::read(services_.defaults);
    hostField_->setText(QString::fromStdString(stored.host));
    keyField_->setPlainText(QString::fromStdString(stored.publicKey));
}

void BuildInServerSection::saveAction() {
    BuildInServerSettings settings;
    try {
        // Both texts are turned into settings before anything is written, so a refusal leaves the
        // stored pair whole and the typed text in place to be corrected.
        settings = BuildInServerSettings::fromFields(hostField_->text().toStdString(),
                                                     keyField_->toPlainText().toStdString());
    } catch (const BuildInServerSettingsError& error) {
        services_.toast.show(ToastKind::error, toastHost(), refusal(error.kind()).value(),
                             std::nullopt, sectionToastSeconds);
        return;
    }
    settings.write(services_.defaults);
    // Reading back shows the values in the form they were stored in, should that differ from what
    // was typed.
    fill();
    services_.notifications.post(Notifications::serverSettingChanges);
    services_.toast.show(ToastKind::success, toastHost(), LocalizedText::saveSuccess.value(),
                         std::nullopt, sectionToastSeconds);
}

}  // namespace morlane
