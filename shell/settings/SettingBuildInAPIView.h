#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "hosted-backend/OAuthProvider.h"
#include "hosted-backend/User.h"
#include "platform/Cancellable.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace morlane {

class BackendService;
class BuildInServerSection;
class Defaults;
class NotificationCenter;
class Toast;

// The built-in service tab of the account pane: sign-up and sign-in by
// e-mail, sign-in through a provider in the browser, sign-out, and who is
// signed in. What it shows follows the service's published state only; the
// actions start requests and report their results in toasts over the pane.
// It also finishes provider sign-ins: the callback link handed over by a
// later launch arrives as the notification "OAuthCallBack". Above the
// account, the built-in AI server's host and public key (where the chat's
// "not set up" refusal leads); below it, the hosted backend's address and
// public key. Each is checked and saved on its own and used from the next
// request on.
class SettingBuildInAPIView final : public QWidget {
public:
    struct Services {
        std::shared_ptr<BackendService> backend;
        NotificationCenter& notifications;
        Toast& toast;
        // Where the hosted backend and the built-in AI server are: the
        // backend's checked again whenever the pane is shown, each written by
        // its section's Save button.
        Defaults& defaults;
    };

    // The tag of each provider button.
    static constexpr int googleTag = 1000;
    static constexpr int githubTag = 1001;
    static constexpr int twitterTag = 1002;
    static std::optional<OAuthProvider> providerForTag(int tag);

    explicit SettingBuildInAPIView(Services services, QWidget* parent = nullptr);
    ~SettingBuildInAPIView() override;

    void registerAction();
    void signInAction();
    void signOutAction();
    void socialActon(QPushButton* sender);
    void onOAuthCallback(const std::string& link);
    void updateAccountDisplay(const std::optional<User>& user);
    // Checks the address and key fields; stores them and tells the service,
    // or says why not and stores nothing.
    void saveBackendAction();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupView();
    void layOut();
    QWidget* backendSection();
    void fillBackendFields();
    void bind();
    // The trimmed e-mail and password, or none when either is empty.
    std::optional<std::pair<std::string, std::string>> credentials() const;
    void showLoading();
    void dismissLoading();
    void showSuccess(const std::string& title);
    void showFailure(std::exception_ptr error);
    // The line under the heading: not configured, signed out, signing in,
    // waiting for the browser, or signed in as whom.
    void updateStatus();

    Services services_;
    QWidget* stackView_;
    QLabel* accountLabel_;
    QLabel* statusLabel_;
    QLineEdit* emailField_;
    QWidget* passStackView_;
    QLineEdit* passwordField_;
    QPushButton* registerButton_;
    QPushButton* signInButton_;
    QPushButton* googleButton_;
    QPushButton* githubButton_;
    QPushButton* twitterButton_;
    QPushButton* signOutButton_;
    QLabel* backendLabel_;
    QLineEdit* backendAddressField_;
    QLineEdit* backendKeyField_;
    QPushButton* backendSaveButton_;
    BuildInServerSection* serverSection_ = nullptr;
    Cancellable callbackObserver_;
    std::optional<std::string> configurationProblem_;
};

}  // namespace morlane
