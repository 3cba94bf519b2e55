#pragma once

#include <QWidget>
#include <functional>

#include "platform/Published.h"
#include "sync/CloudAccountStatus.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace morlane {

class Defaults;
class SecretServiceNote;
class SecretStore;
class Toast;

// The "Cloud" tab of the account pane: where the user's own PostgreSQL
// server is (host, port, database, user; the password in the keychain item
// "cloudPassword") and how sync stands with it, in words. Saving stores the
// password first; only once the keychain has it are the other settings
// stored and sync told, so sync never tries new settings with an old
// password. A save finishes even when the pane is gone before the keychain
// answers.
class SettingCloudView final : public QWidget {
public:
    struct Services {
        Defaults& defaults;
        SecretStore& secrets;
        Toast& toast;
        // The account as sync sees it (main thread).
        const Published<CloudAccountStatus>& status;
        // Tells sync that the settings changed (main thread).
        std::function<void()> settingsChanged;
    };

    explicit SettingCloudView(Services services, QWidget* parent = nullptr);

    void saveAction();

private:
    void fillFields();
    void showStatus(const CloudAccountStatus& status);

    Services services_;
    QLabel* introLabel_;
    QLabel* hostLabel_;
    QLineEdit* hostField_;
    QLabel* portLabel_;
    QLineEdit* portField_;
    QLabel* databaseLabel_;
    QLineEdit* databaseField_;
    QLabel* userLabel_;
    QLineEdit* userField_;
    QLabel* passwordLabel_;
    QLineEdit* passwordField_;
    QLabel* statusLabel_;
    QWidget* statusDot_;
    QLabel* statusField_;
    SecretServiceNote* note_;
    QPushButton* saveButton_;
};

}  // namespace morlane
