#pragma once

#include <QWidget>
#include <array>

#include "shell/settings/KeyPaneServices.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace morlane {

struct AzureFields;

// The Azure tab of the account pane: key, resource, API version and one
// deployment per model. Saving checks the fields, stores the setting as JSON
// in the keychain, then makes Azure the back end and tells the chat engine
// (`runKeyPaneSave`). Reads the stored setting once, when made.
class SettingAzureAPIKeyView final : public QWidget {
public:
    explicit SettingAzureAPIKeyView(KeyPaneServices services, QWidget* parent = nullptr);

    void saveAction();

private:
    void fillAzureFields();
    AzureFields fieldTexts() const;
    void showFields(const AzureFields& fields);

    KeyPaneServices services_;
    QLabel* keyLabel_;
    QLineEdit* keyField_;
    QLabel* resourceLabel_;
    QLineEdit* resourceField_;
    QLabel* versionLabel_;
    QLineEdit* versionField_;
    // gpt-3.5-turbo, gpt-3.5-turbo-16k, gpt-4, gpt-4-32k
    std::array<QLabel*, 4> deploymentLabels_;
    std::array<QLineEdit*, 4> deploymentFields_;
    SecretServiceNote* note_;
    QPushButton* saveButton_;
};

}  // namespace morlane
