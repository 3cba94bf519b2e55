/*
 * Edits the Azure OpenAI settings: key, resource, API version and one deployment name for each of
 * four models. The stored item is decoded into an AzureFields value that showFields spreads over
 * the line edits; on Save, fieldTexts collects them again, readAzureFields turns them into a
 * setting, and its encoded form goes to the secret store through runKeyPaneSave. The deployment
 * rows are tied together by position alone, across labels, fields, models and AzureFields.
 */
#include "shell/settings/SettingAzureAPIKeyView.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ai-client/AISource.h"
#include "engine/ChatBackEnd.h"
#include "engine/Keys.h"
#include "foundation/LocalizedText.h"
#include "platform/SecretStore.h"
#include "shell/core/KeyPaneFields.h"
#include "ui-kit/LocalizedQString.h"

namespace morlane {

namespace {

// Stems of the object names: "gpt35" gives "gpt35Label" and "gpt35Field". Index i must stand for
// the same model here, in azureDeploymentModels and in AzureFields::deployments; a changed order
// in one of them would put names under the wrong caption.
const std::array<const char*, 4> deploymentNames = {"gpt35", "gpt35_16k", "gpt4", "gpt4_32k"};

// Hands the field back so that it can be created and named within a member initializer.
QLineEdit* named(QLineEdit* field, const char* name) {
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

}  // namespace

SettingAzureAPIKeyView::SettingAzureAPIKeyView(KeyPaneServices services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      keyLabel_(new QLabel(this)),
      keyField_(named(new QLineEdit(this), "keyField")),
      resourceLabel_(new QLabel(this)),
      resourceField_(named(new QLineEdit(this), "resourceField")),
      versionLabel_(new QLabel(this)),
      versionField_(named(new QLineEdit(this), "versionField")),
      note_(new SecretServiceNote(services.secrets, this)),
      saveButton_(new QPushButton(this)) {
    setObjectName(QStringLiteral("SettingAzureAPIKeyView"));
    keyLabel_->setObjectName(QStringLiteral("keyLabel"));
    resourceLabel_->setObjectName(QStringLiteral("resourceLabel"));
    versionLabel_->setObjectName(QStringLiteral("versionLabel"));
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    keyField_->setEchoMode(QLineEdit::Password);
    keyField_->setMinimumWidth(320);
    // Only a hint: a placeholder is not part of the field's text, so a version left blank reaches
    // readAzureFields as an empty string.
    versionField_->setPlaceholderText(
        QString::fromLatin1(defaultAzureAPIVersion.data(), defaultAzureAPIVersion.size()));
    saveButton_->setDefault(true);

    auto* form = makeKeyPaneForm();
    form->addRow(keyLabel_, keyField_);
    form->addRow(resourceLabel_, resourceField_);
    form->addRow(versionLabel_, versionField_);
    for (std::size_t i = 0; i < deploymentNames.size(); ++i) {
        const QString name = QString::fromLatin1(deploymentNames[i]);
        deploymentLabels_[i] = new QLabel(this);
        deploymentLabels_[i]->setObjectName(name + QStringLiteral("Label"));
        deploymentFields_[i] = new QLineEdit(this);
        deploymentFields_[i]->setObjectName(name + QStringLiteral("Field"));
        form->addRow(deploymentLabels_[i], deploymentFields_[i]);
    }

    layOutKeyPane(this, nullptr, form, note_, saveButton_);

    connect(saveButton_, &QPushButton::clicked, this, [this] { saveAction(); });
    // Has to follow the loop above, which creates the labels and fields that this call writes to.
    fillAzureFields();
}

void SettingAzureAPIKeyView::fillAzureFields() {
    for (std::size_t i = 0; i < azureDeploymentModels.size(); ++i)
        deploymentLabels_[i]->setText(
            QString::fromStdString(ChatBackEnd::modelDisplayName(azureDeploymentModels[i])));
    keyLabel_->setText(text(LocalizedText::azureKey));
    resourceLabel_->setText(text(LocalizedText::resourceName));
    versionLabel_->setText(text(LocalizedText::apiVersion));
    saveButton_->setText(text(LocalizedText::save));
    // An absent or unreadable item leaves the fields empty, with no message.
    if (const auto stored = services_.secrets.data(std::string(Keys::azureSetting))) {
        // Decoding and conversion both finish before showFields is entered, so an item that fails
        // either leaves no half-filled form. The handler takes any exception, and the pane still
        // opens for new values to be typed.
        try {
            showFields(azureFieldsOf(AzureOpenAISetting::decode(*stored)));
        } catch (...) {
        }
    }
}

void SettingAzureAPIKeyView::showFields(const AzureFields& fields) {
    keyField_->setText(QString::fromStdString(fields.key));
    resourceField_->setText(QString::fromStdString(fields.resource));
    versionField_->setText(QString::fromStdString(fields.version));
    for (std::size_t i = 0; i < deploymentFields_.size(); ++i)
        deploymentFields_[i]->setText(QString::fromStdString(fields.deployments[i]));
}

// The counterpart of showFields. The texts are handed over as typed; judging them is left to
// readAzureFields.
AzureFields SettingAzureAPIKeyView::fieldTexts() const {
    AzureFields fields{.key = keyField_->text().toStdString(),
                       .resource = resourceField_->text().toStdString(),
                       .version = versionField_->text().toStdString(),
                       .deployments = {}};
    for (std::size_t i = 0; i < deploymentFields_.size(); ++i)
        fields.deployments[i] = deploymentFields_[i]->text().toStdString();
    return fields;
}

void SettingAzureAPIKeyView::saveAction() {
    Bytes json;
    try {
        // Reading and encoding both happen before the save starts, so a refused field leaves the
        // stored item as it was and the Save button enabled.
        json = readAzureFields(fieldTexts()).encode();
    } catch (...) {
        showKeyPaneError(services_, this, std::current_exception());
        return;
    }
    // All the fields travel as one encoded item under one key, so a save replaces them together
    // and not field by field.
    runKeyPaneSave(services_, this, saveButton_, note_,
                   {{std::string(Keys::azureSetting), std::move(json), false}},
                   std::string(AISource::azureIdentifier));
}

}  // namespace morlane
