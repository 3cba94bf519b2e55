#pragma once

#include <QWidget>

#include "shell/settings/KeyPaneServices.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace morlane {

// The OpenAI tab of the account pane: an optional API host and the key.
// Saving stores them in the keychain, then makes OpenAI the back end and
// tells the chat engine (`runKeyPaneSave`). Reads the keychain's items from
// the store's memory once, when made.
class SettingOpenAPIKeyView final : public QWidget {
public:
    explicit SettingOpenAPIKeyView(KeyPaneServices services, QWidget* parent = nullptr);

    // The provider's page where keys are made.
    static constexpr const char* apiKeyPage = "https://platform.openai.com/account/api-keys";

    void saveAction();

private:
    void fillOpenAIFields();
    void getAPIKeyAction();

    KeyPaneServices services_;
    QLabel* hostLabel_;
    QLineEdit* hostField_;
    QLabel* apiKeyLabel_;
    QLineEdit* apiKeyField_;
    QLabel* getAPIKeyLabel_;
    QPushButton* getAPIKeyButton_;
    SecretServiceNote* note_;
    QPushButton* saveButton_;
};

}  // namespace morlane
