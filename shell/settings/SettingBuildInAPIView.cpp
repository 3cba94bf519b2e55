/*
 * Puts the account, the built-in server section and the hosted backend's address and key on one
 * pane and connects them to the BackendService. User actions send requests to the service and
 * report the outcome in toasts; the account display follows the service's published values, which
 * bind() subscribes to. configurationProblem_ is the state shared by the paths: it is worked out
 * at setup, whenever the pane is shown and after a save, and updateStatus() then reads it to
 * choose the status line and switch the controls on or off. A provider sign-in leaves through
 * socialActon() to the browser and comes back through onOAuthCallback().
 */
#include "shell/settings/SettingBuildInAPIView.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "foundation/AppError.h"
#include "foundation/LocalizedText.h"
#include "hosted-backend/BackendService.h"
#include "hosted-backend/HostedBackendSettings.h"
#include "platform/NotificationCenter.h"
#include "platform/qt/PublishedBinding.h"
#include "shell/core/ShellNotifications.h"
#include "shell/settings/BuildInServerSection.h"
#include "ui-kit/LocalizedQString.h"
#include "ui-kit/toast/Toast.h"

namespace morlane {

namespace {

constexpr double resultToastSeconds = 3;
// The dynamic property that carries a button's provider tag from providerButton() to
// socialActon(); both sides must use the same name.
constexpr const char* tagProperty = "tag";

// The settings' own complaint (not configured, a refused address or key),
// or none when the backend can be reached.
std::optional<std::string> configurationProblem(const Defaults& defaults) {
    try {
        // The validated settings are dropped, since only whether validated() throws matters here.
        // An exception that is not an AppError passes through to the caller.
        HostedBackendSettings::read(defaults).validated();
        return std::nullopt;
    } catch (const AppError& error) {
        return error.message();
    }
}

QPushButton* providerButton(QWidget* parent, const char* name, int tag) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty(tagProperty, tag);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// Turns a button's tag back into its provider, so 1001 gives github. Any other number gives none,
// including the 0 that QVariant::toInt() returns for a button without the property.
std::optional<OAuthProvider> SettingBuildInAPIView::providerForTag(int tag) {
    switch (tag) {
        case googleTag:
            return OAuthProvider::google;
        case githubTag:
            return OAuthProvider::github;
        case twitterTag:
            return OAuthProvider::twitter;
        default:
            return std::nullopt;
    }
}

// Members are initialised in the order the header declares them, so stackView_ must stay declared
// before the widgets it parents, and passStackView_ before the password field and the buttons
// inside it. The parents own the widgets, which is why nothing is deleted by hand.
SettingBuildInAPIView::SettingBuildInAPIView(Services services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      stackView_(new QWidget(this)),
      accountLabel_(new QLabel(stackView_)),
      statusLabel_(new QLabel(stackView_)),
      emailField_(new QLineEdit(stackView_)),
      passStackView_(new QWidget(stackView_)),
      passwordField_(new QLineEdit(passStackView_)),
      registerButton_(new QPushButton(passStackView_)),
      signInButton_(new QPushButton(passStackView_)),
      googleButton_(providerButton(passStackView_, "googleButton", googleTag)),
      githubButton_(providerButton(passStackView_, "githubButton", githubTag)),
      twitterButton_(providerButton(passStackView_, "twitterButton", twitterTag)),
      signOutButton_(new QPushButton(stackView_)),
      backendLabel_(new QLabel(this)),
      backendAddressField_(new QLineEdit(this)),
      backendKeyField_(new QLineEdit(this)),
      backendSaveButton_(new QPushButton(this)) {
    setupView();
}

SettingBuildInAPIView::~SettingBuildInAPIView() = default;

// Runs once, from the constructor. The texts and stored values go in first, then the widgets are
// laid out and connected, then the published values are bound, and last the present state is
// shown.
void SettingBuildInAPIView::setupView() {
    setObjectName(QStringLiteral("SettingBuildInAPIView"));
    stackView_->setObjectName(QStringLiteral("stackView"));
    accountLabel_->setObjectName(QStringLiteral("accountLabel"));
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    emailField_->setObjectName(QStringLiteral("emailField"));
    passwordField_->setObjectName(QStringLiteral("passwordField"));
    registerButton_->setObjectName(QStringLiteral("registerButton"));
    signInButton_->setObjectName(QStringLiteral("signInButton"));
    signOutButton_->setObjectName(QStringLiteral("signOutButton"));
    passStackView_->setObjectName(QStringLiteral("passStackView"));
    backendLabel_->setObjectName(QStringLiteral("backendLabel"));
    backendAddressField_->setObjectName(QStringLiteral("backendAddressField"));
    backendKeyField_->setObjectName(QStringLiteral("backendKeyField"));
    backendSaveButton_->setObjectName(QStringLiteral("backendSaveButton"));

    accountLabel_->setText(text(LocalizedText::account));
    emailField_->setPlaceholderText(text(LocalizedText::email));
    passwordField_->setPlaceholderText(text(LocalizedText::password));
    passwordField_->setEchoMode(QLineEdit::Password);
    registerButton_->setText(text(LocalizedText::signUp));
    signInButton_->setText(text(LocalizedText::signIn));
    signOutButton_->setText(text(LocalizedText::signOut));
    googleButton_->setText(text(LocalizedText::signInWithGoogle));
    githubButton_->setText(text(LocalizedText::signInWithGithub));
    twitterButton_->setText(text(LocalizedText::signInWithTwitter));
    signInButton_->setDefault(true);
    backendLabel_->setText(text(LocalizedText::hostedBackend));
    backendAddressField_->setPlaceholderText(QStringLiteral("https://"));
    backendSaveButton_->setText(text(LocalizedText::save));
    fillBackendFields();

    layOut();
    bind();
    // Must come before updateAccountDisplay(), which ends in updateStatus() and reads this member
    // to decide what is enabled.
    configurationProblem_ = configurationProblem(services_.defaults);
    // Shows the user the service has now, so a pane made while someone is signed in starts with
    // that account.
    updateAccountDisplay(services_.backend->user().value());
}

// Arranges three blocks from top to bottom: server section, account, backend section. It also
// connects the buttons, and it makes serverSection_, which is null until then.
void SettingBuildInAPIView::layOut() {
    QFont heading = accountLabel_->font();
    heading.setBold(true);
    // Scales the platform's own size instead of fixing one: a 10 point label font becomes an 11.5
    // point heading. The same font goes to the server section, and backendSection() copies it from
    // accountLabel_, so it has to be set before either is built.
    heading.setPointSizeF(heading.pointSizeF() * 1.15);
    accountLabel_->setFont(heading);
    statusLabel_->setWordWrap(true);
    statusLabel_->setForegroundRole(QPalette::PlaceholderText);
    emailField_->setMinimumWidth(320);

    auto* emailButtons = new QHBoxLayout;
    emailButtons->setSpacing(8);
    emailButtons->addStretch();
    emailButtons->addWidget(registerButton_);
    emailButtons->addWidget(signInButton_);

    auto* separator = new QFrame(passStackView_);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    auto* providers = new QHBoxLayout;
    providers->setSpacing(8);
    for (auto* button : {googleButton_, githubButton_, twitterButton_})
        providers->addWidget(button);

    // Everything needed only while signed out sits inside passStackView_, so hiding or disabling
    // that one widget handles the password, both e-mail buttons and the provider buttons together.
    auto* pass = new QVBoxLayout(passStackView_);
    pass->setContentsMargins(0, 0, 0, 0);
    pass->setSpacing(10);
    pass->addWidget(passwordField_);
    pass->addLayout(emailButtons);
    pass->addSpacing(6);
    pass->addWidget(separator);
    pass->addSpacing(6);
    pass->addLayout(providers);

    // The sign-out button is kept outside passStackView_, so it can be visible while that widget
    // is hidden and is not switched off with it.
    auto* signOutRow = new QHBoxLayout;
    signOutRow->addStretch();
    signOutRow->addWidget(signOutButton_);

    auto* stack = new QVBoxLayout(stackView_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addWidget(accountLabel_);
    stack->addWidget(statusLabel_);
    stack->addWidget(emailField_);
    stack->addWidget(passStackView_);
    stack->addLayout(signOutRow);

    serverSection_ = new BuildInServerSection(
        {services_.defaults, services_.notifications, services_.toast}, heading, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->addWidget(serverSection_);
    layout->addSpacing(12);
    layout->addWidget(stackView_);
    layout->addSpacing(12);
    layout->addWidget(backendSection());
    layout->addStretch();

    connect(registerButton_, &QPushButton::clicked, this, [this] { registerAction(); });
    connect(signInButton_, &QPushButton::clicked, this, [this] { signInAction(); });
    connect(passwordField_, &QLineEdit::returnPressed, this, [this] { signInAction(); });
    connect(signOutButton_, &QPushButton::clicked, this, [this] { signOutAction(); });
    // The button is captured by value, so each connection keeps its own pointer after the loop
    // variable has moved on.
    for (auto* button : {googleButton_, githubButton_, twitterButton_})
        connect(button, &QPushButton::clicked, this, [this, button] { socialActon(button); });
    connect(backendSaveButton_, &QPushButton::clicked, this, [this] { saveBackendAction(); });
}

// Where the backend is, under its own heading, after the account.
QWidget* SettingBuildInAPIView::backendSection() {
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("backendSection"));
    // Relies on layOut() having given accountLabel_ the heading font already.
    backendLabel_->setFont(accountLabel_->font());
    auto* separator = new QFrame(section);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* addressLabel = new QLabel(text(LocalizedText::hostedBackendAddress), section);
    addressLabel->setObjectName(QStringLiteral("backendAddressLabel"));
    auto* keyLabel = new QLabel(text(LocalizedText::hostedBackendPublicKey), section);
    keyLabel->setObjectName(QStringLiteral("backendKeyLabel"));
    form->addRow(addressLabel, backendAddressField_);
    form->addRow(keyLabel, backendKeyField_);
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveRow->addWidget(backendSaveButton_);

    // The address, key and save widgets were created as children of the pane. Adding them to a
    // layout installed on section makes Qt reparent them to section, which then owns them.
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(separator);
    layout->addWidget(backendLabel_);
    layout->addLayout(form);
    layout->addLayout(saveRow);
    return section;
}

// Also runs after a save, so the fields then show what was read back from the store and not the
// text as typed.
void SettingBuildInAPIView::fillBackendFields() {
    const auto stored = HostedBackendSettings::read(services_.defaults);
    backendAddressField_->setText(QString::fromStdString(stored.address));
    backendKeyField_->setText(QString::fromStdString(stored.publicKey));
}

void SettingBuildInAPIView::saveBackendAction() {
    HostedBackendSettings settings;
    try {
        // fromFields() throws when it refuses the input. That leaves before write(), so the stored
        // settings, the service and the typed text all stay as they were.
        settings = HostedBackendSettings::fromFields(backendAddressField_->text().toStdString(),
                                                     backendKeyField_->text().toStdString());
    } catch (...) {
        return showFailure(std::current_exception());
    }
    // The settings are written before the service hears of the change, so a service that reads
    // them in response finds the new ones.
    settings.write(services_.defaults);
    fillBackendFields();
    services_.backend->settingsChanged();
    // Checked again from the store, so that a pane switched off for lack of settings comes back to
    // life in updateStatus() without being reopened.
    configurationProblem_ = configurationProblem(services_.defaults);
    updateStatus();
    showSuccess(LocalizedText::saveSuccess);
}

void SettingBuildInAPIView::bind() {
    const BackendService& backend = *services_.backend;
    bindPublished(backend.user(), this,
                  [this](const std::optional<User>& user) { updateAccountDisplay(user); });
    // Only the start of a sign-in is handled with a toast here. When the value turns false the
    // loading toast is left alone, because the callbacks of the sign-in actions put up the result
    // themselves.
    bindPublished(backend.isSignIning(), this, [this](bool signingIn) {
        if (signingIn) showLoading();
        updateStatus();
    });
    bindPublished(backend.isAwaitingProviderSignIn(), this, [this](bool awaiting) {
        // Every provider sign-in expired unanswered: its waiting toast goes.
        // An answered one has put its result toast up already.
        if (!awaiting && !services_.backend->isSignIning().value()) dismissLoading();
        updateStatus();
    });
    // The callback holds a bare this, so the observation must not outlast the pane; its handle is
    // kept in a member.
    callbackObserver_ =
        services_.notifications.observe(ShellNotifications::oauthCallBack,
                                        [this](const std::string& link) { onOAuthCallback(link); });
}

void SettingBuildInAPIView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The backend's settings may have changed since the pane was last up.
    configurationProblem_ = configurationProblem(services_.defaults);
    // Only the status line and the enabled state are refreshed. Text typed into the fields and not
    // yet saved survives hiding and showing the pane.
    updateStatus();
}

// The e-mail field has two roles: an input while signed out, and a read-only display of the
// account's address while signed in. Each call overwrites it and clears the password, so nothing
// typed for one account is carried over to the next state. A user without an e-mail leaves the
// field empty.
void SettingBuildInAPIView::updateAccountDisplay(const std::optional<User>& user) {
    emailField_->setReadOnly(user.has_value());
    emailField_->setText(user ? QString::fromStdString(user->email.value_or("")) : QString());
    passwordField_->clear();
    passStackView_->setVisible(!user);
    signOutButton_->setVisible(user.has_value());
    updateStatus();
}

// The order of the tests sets what wins. A signed-in user is named even if the backend settings
// have a problem, a problem hides any sign-in progress, and a running request is shown ahead of a
// wait for the browser.
void SettingBuildInAPIView::updateStatus() {
    const BackendService& backend = *services_.backend;
    const auto& user = backend.user().value();
    QString status;
    if (user) {
        status = user->email ? text(LocalizedText::signedInAs) + QLatin1Char(' ') +
                                   QString::fromStdString(*user->email)
                             : text(LocalizedText::signedInWithoutEmail);
    } else if (configurationProblem_) {
        status = QString::fromStdString(*configurationProblem_);
    } else if (backend.isSignIning().value()) {
        status = text(LocalizedText::signingIn);
    } else if (backend.isAwaitingProviderSignIn().value()) {
        status = text(LocalizedText::waitingForProviderSignIn);
    } else {
        status = text(LocalizedText::notSignedIn);
    }
    statusLabel_->setText(status);
    // Without a usable backend nothing can be sent: the controls say so by
    // being off, and the line above tells why.
    const bool usable = !configurationProblem_.has_value();
    // With a user the field only displays the address, so it stays enabled even when the backend
    // is unusable. Disabling passStackView_ also disables every widget inside it.
    emailField_->setEnabled(usable || user.has_value());
    passStackView_->setEnabled(usable);
}

// Sign-up and sign-in both read the fields through here, so a password typed as " abc " becomes
// "abc" in both and still matches. One made only of spaces counts as empty.
std::optional<std::pair<std::string, std::string>> SettingBuildInAPIView::credentials() const {
    const QString email = emailField_->text().trimmed();
    const QString password = passwordField_->text().trimmed();
    if (email.isEmpty() || password.isEmpty()) return std::nullopt;
    return std::pair{email.toStdString(), password.toStdString()};
}

// Does nothing, without a message, when a field is empty. A null exception_ptr in the callback
// means success.
void SettingBuildInAPIView::registerAction() {
    const auto entered = credentials();
    if (!entered) return;
    // The answer may arrive after the pane has been destroyed. The QPointer turns null then and
    // the callback returns before touching any member; a bare this would dangle.
    QPointer<SettingBuildInAPIView> self(this);
    services_.backend->signUp(entered->first, entered->second, [self](std::exception_ptr error) {
        if (!self) return;
        if (error) return self->showFailure(error);
        self->showSuccess(LocalizedText::signUpSuccessEmail);
    });
}

void SettingBuildInAPIView::signInAction() {
    const auto entered = credentials();
    if (!entered) return;
    QPointer<SettingBuildInAPIView> self(this);
    // The user in the result is not used here. The display changes through the published user that
    // bind() follows, so the callback only has to report the outcome.
    services_.backend->signIn(entered->first, entered->second, [self](Result<User> signedIn) {
        if (!self) return;
        if (!signedIn.isSuccess()) return self->showFailure(signedIn.error());
        self->showSuccess(LocalizedText::signInSuceesfully);
    });
}

void SettingBuildInAPIView::signOutAction() {
    // The loading toast is put up by hand, as bind() raises one only for isSignIning().
    showLoading();
    QPointer<SettingBuildInAPIView> self(this);
    services_.backend->signOut([self](std::exception_ptr error) {
        if (!self) return;
        // Signed out here either way; a server that was not reached is said.
        if (error) return self->showFailure(error);
        self->showSuccess(LocalizedText::signOut);
    });
}

void SettingBuildInAPIView::socialActon(QPushButton* sender) {
    // qFatal() below ends the program when no provider matches, so provider can be dereferenced
    // after it.
    const auto provider = providerForTag(sender->property(tagProperty).toInt());
    // Only the three provider buttons, tagged in setup, come here.
    if (!provider) qFatal("不应该调用");
    // Stays up while the user is in the browser. The result shown by onOAuthCallback() takes over,
    // or the isAwaitingProviderSignIn() binding dismisses it once no sign-in is awaited.
    showLoading();
    try {
        const auto address = services_.backend->oauthSignInURL(*provider);
        // StrictMode makes a malformed address an invalid QUrl instead of repairing it. openUrl()
        // returns false for that, so it ends in the same toast as a browser that could not be
        // started.
        if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode))) {
            services_.toast.show(ToastKind::error, this, LocalizedText::browserNotOpened,
                                 std::nullopt, resultToastSeconds);
        }
    } catch (...) {
        showFailure(std::current_exception());
    }
}

// Second half of a provider sign-in, run when the notification delivers the link. An empty link is
// reported at once and sends no request.
void SettingBuildInAPIView::onOAuthCallback(const std::string& link) {
    if (link.empty()) {
        services_.toast.show(ToastKind::error, this, LocalizedText::invalidateUrl, std::nullopt,
                             resultToastSeconds);
        return;
    }
    QPointer<SettingBuildInAPIView> self(this);
    services_.backend->signInWithCallback(link, [self](Result<User> signedIn) {
        if (!self) return;
        if (!signedIn.isSuccess()) return self->showFailure(signedIn.error());
        self->showSuccess(LocalizedText::signInSuceesfully);
    });
}

void SettingBuildInAPIView::showLoading() {
    // The configuration must be set before present(). It belongs to the toast passed in through
    // Services, so it replaces whatever that toast was last set to.
    services_.toast.configuration() = ToastConfiguration::loading();
    services_.toast.present(this);
}

// Dismisses only if a toast is up and it is the loading one. If a sign-in has just failed, the
// error toast is the current one and stays readable.
void SettingBuildInAPIView::dismissLoading() {
    const auto& shown = services_.toast.toastViews();
    if (!shown.empty() &&
        services_.toast.configuration().alertType.kind == AlertToast::AlertType::Kind::loading)
        services_.toast.dismiss();
}

void SettingBuildInAPIView::showSuccess(const std::string& title) {
    services_.toast.show(ToastKind::success, this, title, std::nullopt, resultToastSeconds);
}

void SettingBuildInAPIView::showFailure(std::exception_ptr error) {
    services_.toast.showError(error, this);
}

}  // namespace morlane
