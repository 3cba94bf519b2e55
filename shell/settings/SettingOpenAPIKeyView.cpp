/*
 * Shows a form for an optional OpenAI host and a key, filled from the secret store, and hands the
 * edited values on to be stored. The constructor lays out the widgets, connects the two buttons
 * and ends with fillOpenAIFields, so the form opens with the stored values. A click on the save
 * button runs saveAction, which parses both fields and goes on to runKeyPaneSave only if that
 * succeeds. The other button opens the page whose address is its caption.
 */
#include "shell/settings/SettingOpenAPIKeyView.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include "ai-client/AISource.h"
#include "engine/Keys.h"
#include "foundation/LocalizedText.h"
#include "platform/SecretStore.h"
#include "shell/core/KeyPaneFields.h"
#include "ui-kit/LocalizedQString.h"

namespace morlane {

SettingOpenAPIKeyView::SettingOpenAPIKeyView(KeyPaneServices services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      hostLabel_(new QLabel(this)),
      hostField_(new QLineEdit(this)),
      apiKeyLabel_(new QLabel(this)),
      apiKeyField_(new QLineEdit(this)),
      getAPIKeyLabel_(new QLabel(this)),
      getAPIKeyButton_(new QPushButton(this)),
      note_(new SecretServiceNote(services.secrets, this)),
      saveButton_(new QPushButton(this)) {
    setObjectName(QStringLiteral("SettingOpenAPIKeyView"));
    hostLabel_->setObjectName(QStringLiteral("hostLabel"));
    hostField_->setObjectName(QStringLiteral("hostField"));
    apiKeyLabel_->setObjectName(QStringLiteral("apiKeyLabel"));
    apiKeyField_->setObjectName(QStringLiteral("apiKeyField"));
    getAPIKeyLabel_->setObjectName(QStringLiteral("getAPIKeyLabel"));
    getAPIKeyButton_->setObjectName(QStringLiteral("getAPIKeyButton"));
    saveButton_->setObjectName(QStringLiteral("saveButton"));

    apiKeyField_->setEchoMode(QLineEdit::Password);
    hostField_->setMinimumWidth(320);
    hostField_->setClearButtonEnabled(true);
    getAPIKeyButton_->setFlat(true);
    getAPIKeyButton_->setCursor(Qt::PointingHandCursor);
    saveButton_->setDefault(true);

    auto* form = makeKeyPaneForm();
    form->addRow(hostLabel_, hostField_);
    form->addRow(apiKeyLabel_, apiKeyField_);
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(getAPIKeyButton_);
    // The stretch takes the spare width, so the flat button stays at its own size beside the
    // label.
    linkRow->addStretch();
    form->addRow(getAPIKeyLabel_, linkRow);

    layOutKeyPane(this, nullptr, form, note_, saveButton_);

    connect(saveButton_, &QPushButton::clicked, this, [this] { saveAction(); });
    connect(getAPIKeyButton_, &QPushButton::clicked, this, [this] { getAPIKeyAction(); });
    fillOpenAIFields();
}

void SettingOpenAPIKeyView::fillOpenAIFields() {
    const SecretStore& secrets = services_.secrets;
    // An item the store does not hold leaves its field empty; for the host, the placeholder then
    // shows.
    hostField_->setText(
        QString::fromStdString(secrets.text(std::string(Keys::openAIHost)).value_or("")));
    apiKeyField_->setText(
        QString::fromStdString(secrets.text(std::string(Keys::openAIKey)).value_or("")));
    hostLabel_->setText(text(LocalizedText::apiHost));
    hostField_->setPlaceholderText(text(LocalizedText::apiHostPlaceholder));
    apiKeyLabel_->setText(text(LocalizedText::apiKey));
    saveButton_->setText(text(LocalizedText::save));
    getAPIKeyLabel_->setText(text(LocalizedText::getApiKey));
    getAPIKeyButton_->setText(QString::fromLatin1(apiKeyPage));
}

void SettingOpenAPIKeyView::saveAction() {
    OpenAIFields fields;
    // Both fields are parsed before anything is touched: if readOpenAIFields throws, the error is
    // shown, the fields keep what was typed and nothing is saved.
    try {
        fields =
            readOpenAIFields(hostField_->text().toStdString(), apiKeyField_->text().toStdString());
    } catch (...) {
        showKeyPaneError(services_, this, std::current_exception());
        return;
    }
    // What will be stored is what the fields show.
    apiKeyField_->setText(QString::fromStdString(fields.key));
    hostField_->setText(QString::fromStdString(fields.host.value_or("")));
    // An absent host travels as an empty optional, not as zero bytes, so it stays distinct from a
    // host with a value.
    std::optional<Bytes> host;
    if (fields.host) host = toBytes(*fields.host);
    // Key, host and back end identifier go in one call. The host has been moved from after this,
    // so it must not be read again below.
    runKeyPaneSave(services_, this, saveButton_, note_,
                   {{std::string(Keys::openAIKey), toBytes(fields.key), true},
                    {std::string(Keys::openAIHost), std::move(host), true}},
                   std::string(AISource::openaiIdentifier));
}

void SettingOpenAPIKeyView::getAPIKeyAction() {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(apiKeyPage)));
}

}  // namespace morlane
