/*
 * Drives a sign-in and server settings pane as a user would, typing into its named widgets and
 * clicking its buttons, then checks what the pane shows, what the fake backend received and what
 * was stored. Tables of cases feed the parameterised tests, while longer stories, such as a
 * restart or a change of backend, have tests of their own. They share one fixture that holds the
 * fake backend, the settings, the service and the pane. Settings the pane should start with have
 * to be in place before open(), and its widgets can be used only after it.
 */
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <QFile>
#include <QPlainTextEdit>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "ai-client/BuildInServerSettings.h"

#include "engine/Notifications.h"
#include "tests/shell/BuildInServicePaneFixture.h"
#include "tests/support/qt/Palettes.h"
#include "tests/support/qt/Screenshots.h"

namespace morlane::test {
namespace {

// Parsing runs with exceptions off, so a body that is not JSON gives a discarded value, which is
// no object, and ends as "(none)" like a missing or non-string field. A bad request body thus
// fails a comparison instead of throwing out of the test.
std::string jsonField(const std::string& body, const char* name) {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    return json.is_object() && json.contains(name) && json[name].is_string()
               ? json[name].get<std::string>()
               : "(none)";
}

// What the pane shows in each state of the service and the settings.
struct DisplayCase {
    // Used as the suffix of the test's name, so it may hold only letters, digits and underscores
    // and must be unique in its table. It also names the screenshot.
    const char* name;
    std::function<void(BuildInServicePaneTest&)> arrange;  // before the pane opens
    std::function<void(BuildInServicePaneTest&)> act;      // once it is open
    std::string status;
    // Decides which half of the pane shows: the sign-in controls when false, the sign-out button
    // when true.
    bool signedIn;
    // Whether the sign-in controls are enabled, which is checked even when they are hidden: the
    // signed-in rows expect true here.
    bool controlsEnabled;
    std::string email;  // what the e-mail field shows
};

class PaneDisplayTest : public BuildInServicePaneTest,
                        public ::testing::WithParamInterface<DisplayCase> {};

// Fills the arrange or act slot of a row that needs no such step, since calling an empty
// std::function would throw.
void nothing(BuildInServicePaneTest&) {}

// The first two rows change the settings before the pane opens; the others keep the fixture's
// settings and bring the state about through the open pane.
const DisplayCase displayCases[] = {
    {"not_configured", [](auto& t) { t.configure("", ""); }, nothing,
     "The hosted backend is not configured: set its address and public key in the settings.", false,
     false, ""},
    {"http_to_another_computer",
     [](auto& t) { t.configure("http://backend.example.org", t.fake.publicKey()); }, nothing,
     "The hosted backend's address must start with https:// (http:// only for this computer).",
     false, false, ""},
    {"signed_out", nothing, nothing, "Not signed in", false, true, ""},
    {"signing_in", nothing,
     [](auto& t) {
         // The account and password are right, so the stalled token request alone keeps the
         // sign-in from finishing, and the "Signing in…" state lasts long enough to be checked.
         t.fake.addAccount("ada@example.org", "correct horse");
         t.fake.failNext("POST", "/auth/v1/token", FakeHostedBackend::Fault::stall);
         t.type("emailField", "ada@example.org");
         t.type("passwordField", "correct horse");
         t.click("signInButton");
         EXPECT_TRUE(waitUntil([&] { return t.status() == "Signing in…"; }));
         EXPECT_TRUE(t.showsLoading());
     },
     "Signing in…", false, true, "ada@example.org"},
    {"waiting_for_the_provider", nothing,
     [](auto& t) {
         // The link reaches the browser but nobody follows it, so no callback arrives and the pane
         // stays in its waiting state until the checks have run.
         t.click("githubButton");
         EXPECT_TRUE(waitUntil([&] { return !t.browser.links.empty(); }));
         EXPECT_TRUE(t.showsLoading());
     },
     "Finish signing in in your browser.", false, true, ""},
    {"signed_in", nothing,
     [](auto& t) {
         t.fake.addAccount("ada@example.org", "correct horse");
         t.signInThroughThePane();
     },
     "Signed in as ada@example.org", true, true, "ada@example.org"},
    {"signed_in_without_email", nothing,
     [](auto& t) {
         // Without an account e-mail the status line has no address to name and the e-mail field
         // stays empty, though the user is signed in all the same.
         t.fake.setProviderAccount(std::nullopt);
         t.handOver(t.providerCallback("twitterButton"));
         EXPECT_TRUE(waitUntil([&] { return t.signOutShown(); }));
     },
     "Signed in (this account has no e-mail address)", true, true, ""},
};

TEST_P(PaneDisplayTest, FollowsTheServiceAndTheSettings) {
    const auto& c = GetParam();
    c.arrange(*this);
    open();
    c.act(*this);
    // Lets pending work reach the widgets before they are read; the act step may have returned
    // while updates were still on their way.
    settle();
    EXPECT_EQ(status(), c.status);
    // The sign-in controls and the sign-out button exclude each other, so both are checked against
    // the same flag, once as it is and once negated.
    EXPECT_EQ(child("passStackView")->isHidden(), c.signedIn);
    EXPECT_EQ(child("signOutButton")->isHidden(), !c.signedIn);
    // Signed in, the field displays the account's address and must not be edited; signed out, it
    // is an input again.
    EXPECT_EQ(child<QLineEdit>("emailField")->isReadOnly(), c.signedIn);
    EXPECT_EQ(child<QLineEdit>("emailField")->text().toStdString(), c.email);
    EXPECT_EQ(child("passStackView")->isEnabled(), c.controlsEnabled);
    // A typed password may stay in its field only while the request that uses it is under way. In
    // the signed-in row this shows that the field was cleared after success.
    EXPECT_TRUE(child<QLineEdit>("passwordField")->text().isEmpty() ||
                std::string(c.name) == "signing_in");
    EXPECT_TRUE(unnamedControls(*pane).empty());
    saveScreenshot(*pane, QStringLiteral("signin-pane-%1").arg(QLatin1String(c.name)));
}

// The last argument turns each row's name into the test's suffix, so a failure names its case
// instead of an index.
INSTANTIATE_TEST_SUITE_P(States, PaneDisplayTest, ::testing::ValuesIn(displayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// E-mail sign-up and sign-in: what is sent, and what the user is told.
struct EmailCase {
    const char* name;
    // Prepares the backend before the pane opens: adds accounts, does nothing, or shuts it down.
    std::function<void(FakeHostedBackend&)> accounts;
    std::string typedEmail;
    std::string typedPassword;
    const char* button;
    std::string toast;
    // Whether the toast is shown as an error, checked apart from its text.
    bool isError;
    bool signedIn;
    // Defaults to true, so only the row that shuts the backend down has to give it. There it is
    // the last of three flags: an error, not signed in, not up.
    bool backendUp = true;
};

class PaneEmailTest : public BuildInServicePaneTest,
                      public ::testing::WithParamInterface<EmailCase> {};

// Has the signature of EmailCase::accounts, so table rows can name it directly and other tests can
// call it with their own fake.
void ada(FakeHostedBackend& fake) {
    fake.addAccount("ada@example.org", "correct horse");
}

const EmailCase emailCases[] = {
    {"sign_in_trims_both", ada, "  ada@example.org \n", "\tcorrect horse  ", "signInButton",
     "Sign in suceesfully", false, true},
    {"sign_up_asks_for_confirmation", [](auto&) {}, " new@example.org ", "a new password",
     "registerButton", "Registration is successful, please complete email verification", false,
     false},
    {"wrong_password", ada, "ada@example.org", "wrong horse", "signInButton",
     "Invalid login credentials", true, false},
    {"unconfirmed_account",
     [](auto& fake) { fake.addAccount("ada@example.org", "correct horse", false); },
     "ada@example.org", "correct horse", "signInButton", "Email not confirmed", true, false},
    {"repeated_sign_up", ada, "ada@example.org", "another one", "registerButton",
     "User already registered", true, false},
    {"backend_down", [](auto& fake) { fake.shutDown(); }, "ada@example.org", "correct horse",
     "signInButton", "Could not connect to the server.", true, false, false},
};

// Follows one click through three places: the toast the user sees, the service's own state, and
// the request as the backend received it.
TEST_P(PaneEmailTest, SendsTheTrimmedAddressAndTellsTheOutcome) {
    const auto& c = GetParam();
    c.accounts(fake);
    open();
    type("emailField", c.typedEmail);
    type("passwordField", c.typedPassword);
    click(c.button);
    EXPECT_EQ(resultToast(), c.toast);
    EXPECT_EQ(resultIsError(), c.isError);
    settle();
    EXPECT_EQ(signOutShown(), c.signedIn);
    EXPECT_EQ(service->user().value().has_value(), c.signedIn);
    // The busy flag has to fall after failures too, not only after a successful sign-in.
    EXPECT_FALSE(service->isSignIning().value());

    const auto requests = fake.requests();
    // A backend that was shut down has no request to inspect, so that row ends with the checks on
    // toast and state.
    if (!c.backendUp) return;
    // Exactly one request: neither a retry after a refusal nor a second call after a sign-up is
    // expected. The ASSERT also guards the requests[0] reads below.
    ASSERT_EQ(requests.size(), 1u);
    // The expected text is trimmed at its ends only, so "\tcorrect horse  " has to arrive as
    // "correct horse" with its inner blank kept.
    EXPECT_EQ(jsonField(requests[0].body, "email"),
              QString::fromStdString(c.typedEmail).trimmed().toStdString());
    EXPECT_EQ(jsonField(requests[0].body, "password"),
              QString::fromStdString(c.typedPassword).trimmed().toStdString());
    // One error toast is enough for a picture; the wait lets it reach its place first, so that the
    // screenshot does not catch it on the way.
    if (std::string(c.name) == "wrong_password") {
        EXPECT_TRUE(waitUntil([&] { return toastIsIn(toast); }));
        saveScreenshot(*pane, QStringLiteral("signin-pane-error-toast"));
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, PaneEmailTest, ::testing::ValuesIn(emailCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty e-mail or password, blanks only included, sends nothing and says
// nothing.
struct BlankCase {
    const char* name;
    std::string email;
    std::string password;
    // Both the sign-in and the register button occur in the table, because each must refuse blank
    // fields.
    const char* button;
};

class PaneBlankFieldsTest : public BuildInServicePaneTest,
                            public ::testing::WithParamInterface<BlankCase> {};

// Each row spoils one field and leaves the other usable, so a missing check on either field shows
// up by itself.
const BlankCase blankCases[] = {
    {"no_email_sign_in", "", "correct horse", "signInButton"},
    {"blank_email_sign_up", " \t\n", "correct horse", "registerButton"},
    {"no_password_sign_in", "ada@example.org", "", "signInButton"},
    {"blank_password_sign_in", "ada@example.org", "    ", "signInButton"},
    {"blank_password_sign_up", "ada@example.org", "\n ", "registerButton"},
};

TEST_P(PaneBlankFieldsTest, SendsNothing) {
    const auto& c = GetParam();
    // The account exists, so a request sent by mistake would meet a backend that knows the
    // address, as in ordinary use.
    ada(fake);
    open();
    type("emailField", c.email);
    type("passwordField", c.password);
    click(c.button);
    // Nothing is to be sent or said: a while for a wrong request or toast.
    QTest::qWait(300);
    // Checked on the backend's side, so a request counts as sent even if the pane were to drop its
    // answer.
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(toast.toastViews().empty());
    // A busy flag set before the blank check and never cleared would show here, although nothing
    // was sent.
    EXPECT_FALSE(service->isSignIning().value());
    EXPECT_EQ(status(), "Not signed in");
}

INSTANTIATE_TEST_SUITE_P(Fields, PaneBlankFieldsTest, ::testing::ValuesIn(blankCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The backend's address and key as typed into the tab: saved as the
// settings take them, or refused with the reason and nothing stored.
struct BackendFieldsCase {
    const char* name;
    std::string address;
    std::string key;
    std::string toast;
    // An empty optional and a pair of empty strings mean different things: the first is a refusal
    // that keeps the fixture's address and key, the second a save that clears both.
    std::optional<std::pair<std::string, std::string>> stored;  // none: as before
};

class PaneBackendFieldsTest : public BuildInServicePaneTest,
                              public ::testing::WithParamInterface<BackendFieldsCase> {};

// Has to be defined above the table: the rows copy it while this file's globals are initialised,
// which happens in order of definition.
const std::string invalidAddress =
    "The hosted backend's address must start with https:// (http:// only for this computer).";

const BackendFieldsCase backendFieldsCases[] = {
    {"https", "https://backend.example.org", "public-key", "Save succeeded",
     std::pair{"https://backend.example.org", "public-key"}},
    {"https_trimmed_and_lower_cased", "  HTTPS://Backend.Example.org:8443/base/ ", " k.e.y\n",
     "Save succeeded", std::pair{"https://backend.example.org:8443/base", "k.e.y"}},
    {"http_to_this_computer", "http://127.0.0.1:54321", "public-key", "Save succeeded",
     std::pair{"http://127.0.0.1:54321", "public-key"}},
    {"http_to_localhost", "http://localhost:8080/api", "public-key", "Save succeeded",
     std::pair{"http://localhost:8080/api", "public-key"}},
    {"both_blank_unsets_it", " ", "", "Save succeeded", std::pair{"", ""}},
    {"http_elsewhere", "http://backend.example.org", "public-key", invalidAddress, std::nullopt},
    {"no_scheme", "backend.example.org", "public-key", invalidAddress, std::nullopt},
    {"other_scheme", "ftp://backend.example.org", "public-key", invalidAddress, std::nullopt},
    {"query", "https://backend.example.org/?key=1", "public-key", invalidAddress, std::nullopt},
    {"no_key", "https://backend.example.org", "  ",
     "Please fill in the hosted backend's public key", std::nullopt},
    {"no_address", "", "public-key", "Please fill in the hosted backend's address", std::nullopt},
    {"key_with_blank", "https://backend.example.org", "public key",
     "The hosted backend's public key holds characters that cannot be sent.", std::nullopt},
};

// Goes through the same steps for accepted and refused input; the row's optional alone decides
// whether the new pair or the fixture's old one must be in the settings afterwards.
TEST_P(PaneBackendFieldsTest, SavesWhatTheSettingsTakeAndRefusesTheRest) {
    const auto& c = GetParam();
    open();
    // The fields start with the configured backend, so what is typed next replaces real values,
    // and a refusal has something to preserve.
    EXPECT_EQ(child<QLineEdit>("backendAddressField")->text().toStdString(), fake.address());
    EXPECT_EQ(child<QLineEdit>("backendKeyField")->text().toStdString(), fake.publicKey());
    type("backendAddressField", c.address);
    type("backendKeyField", c.key);
    click("backendSaveButton");
    EXPECT_EQ(resultToast(), c.toast);
    EXPECT_EQ(resultIsError(), !c.stored.has_value());
    // For a refused row this falls back to the fake's own address and key, so the two checks below
    // prove that neither value was touched, not even the valid one of the two.
    const auto expected = c.stored.value_or(std::pair{fake.address(), fake.publicKey()});
    EXPECT_EQ(defaults.get(HostedBackendSettings::addressKey()), expected.first);
    EXPECT_EQ(defaults.get(HostedBackendSettings::publicKeyKey()), expected.second);
    if (c.stored) {
        // The fields show what is stored; the status line follows at once.
        EXPECT_EQ(child<QLineEdit>("backendAddressField")->text().toStdString(), expected.first);
        // An empty stored address is the "both blank" row: it is a successful save, yet the status
        // line must then ask for the settings.
        EXPECT_EQ(status(), expected.first.empty() ? "The hosted backend is not configured: set "
                                                     "its address and public key in the settings."
                                                   : "Not signed in");
    }
    // Runs after refusals as well as saves, so no outcome may leave a control without a name.
    EXPECT_TRUE(unnamedControls(*pane).empty());
}

INSTANTIATE_TEST_SUITE_P(Fields, PaneBackendFieldsTest, ::testing::ValuesIn(backendFieldsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A PEM public key of a fresh RSA pair: the built-in server's tokens can be
// made with it.
std::string rsaPublicKeyPem() {
    // The deleters are OpenSSL's own free functions, so both objects are released on each way out.
    // A unique_ptr that holds null does not call its deleter, so a failed creation needs no extra
    // care.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), &EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    // Any failure gives an empty string, which the calling test asserts against before it uses the
    // key.
    if (!key || !out || PEM_write_bio_PUBKEY(out.get(), key.get()) != 1) return {};
    char* data = nullptr;
    // The pointer leads into memory that the BIO still owns and no terminator is promised, so the
    // text is copied by length into the returned string before the BIO is freed.
    const long size = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// The built-in AI server's host and key as typed into the tab (where the
// chat's "not set up" refusal leads): stored and announced to the chat
// engine, which rebuilds its client on the notification, or refused with the
// reason and nothing stored or announced.
struct ServerFieldsCase {
    const char* name;
    std::string host;
    // The false case types a short text that is no PEM at all, to reach the refusal of the key
    // while the host is valid.
    bool withKey;  // the fresh key, else "public-key"
    std::string toast;
    bool stored;
};

class PaneServerFieldsTest : public BuildInServicePaneTest,
                             public ::testing::WithParamInterface<ServerFieldsCase> {};

const ServerFieldsCase serverFieldsCases[] = {
    {"host_and_key", " ai.example.org ", true, "Save succeeded", true},
    {"host_with_port", "127.0.0.1:8443", true, "Save succeeded", true},
    {"host_with_scheme", "https://ai.example.org", true,
     "The built-in AI server's host must be a host name, with a port if needed, without "
     "https:// or a path.",
     false},
    {"no_host", "", true, "Please fill in the built-in AI server's host", false},
    {"key_not_rsa_pem", "ai.example.org", false,
     "The built-in AI server's public key must be an RSA public key in PEM form.", false},
};

// Besides the stored values, this checks the order of storing and announcing, since a client
// rebuilt on the notification reads the settings at that moment.
TEST_P(PaneServerFieldsTest, SavesWhatTheClientCanUseAndTellsTheEngine) {
    const auto& c = GetParam();
    const std::string pem = rsaPublicKeyPem();
    ASSERT_FALSE(pem.empty());
    // Counts the notifications, so a save that announced twice would fail as surely as one that
    // never did.
    int announced = 0;
    std::optional<BuildInServerSettings> storedWhenAnnounced;
    auto observer = notifications.observe(Notifications::serverSettingChanges, [&] {
        ++announced;
        // Reads the settings from inside the notification. If they were announced before being
        // stored, this would catch the old values even though the final state looked right.
        storedWhenAnnounced = BuildInServerSettings::read(defaults);
    });
    open();
    EXPECT_EQ(child<QLineEdit>("buildInServerHostField")->text(), QString());
    type("buildInServerHostField", c.host);
    // PEM text spans several lines, so this field is a plain text edit and not a line edit, and
    // its whole content is set at once.
    child<QPlainTextEdit>("buildInServerKeyField")
        ->setPlainText(QString::fromStdString(c.withKey ? pem : "public-key"));
    click("buildInServerSaveButton");
    EXPECT_EQ(resultToast(), c.toast);
    EXPECT_EQ(resultIsError(), !c.stored);
    settle();
    // PEM output ends with a line break, so the trimmed text is what must be stored; a refused row
    // expects the default value, as nothing was configured before.
    const BuildInServerSettings expected =
        c.stored ? BuildInServerSettings{QString::fromStdString(c.host).trimmed().toStdString(),
                                         QString::fromStdString(pem).trimmed().toStdString()}
                 : BuildInServerSettings{};
    EXPECT_EQ(BuildInServerSettings::read(defaults), expected);
    // A refusal must stay silent: an announcement without a change would rebuild the client for
    // nothing.
    EXPECT_EQ(announced, c.stored ? 1 : 0);
    if (c.stored) EXPECT_EQ(storedWhenAnnounced, expected);
    // The hosted backend's settings are another section's: untouched.
    EXPECT_EQ(defaults.get(HostedBackendSettings::addressKey()), fake.address());
    EXPECT_EQ(defaults.get(HostedBackendSettings::publicKeyKey()), fake.publicKey());
    EXPECT_TRUE(unnamedControls(*pane).empty());
}

INSTANTIATE_TEST_SUITE_P(Fields, PaneServerFieldsTest, ::testing::ValuesIn(serverFieldsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Set up in the tab, the backend is used at once: no restart between saving
// it and signing in, and a session of the backend it replaces ends there.
TEST_F(BuildInServicePaneTest, ASavedBackendIsUsedWithoutARestart) {
    // Starting with no backend disables the sign-in controls, which makes their later enabling a
    // visible effect of the save alone.
    configure("", "");
    open();
    EXPECT_FALSE(child("passStackView")->isEnabled());
    type("backendAddressField", fake.address());
    type("backendKeyField", fake.publicKey());
    click("backendSaveButton");
    EXPECT_EQ(resultToast(), "Save succeeded");
    EXPECT_TRUE(child("passStackView")->isEnabled());
    fake.addAccount("ada@example.org", "correct horse");
    signInThroughThePane();
    // The sign-in has reached the backend that was just typed in, through the same service and
    // pane.
    EXPECT_EQ(fake.count("POST", "/auth/v1/token?grant_type=password"), 1u);

    // Another backend: the session of the first is not sent there, and the
    // tab shows nobody signed in without waiting for a request.
    FakeHostedBackend other;
    // Bob is added to the second backend only, and ada to the first only, so a sign-in sent to the
    // wrong one would be refused.
    other.addAccount("bob@example.org", "battery staple");
    type("backendAddressField", other.address());
    type("backendKeyField", other.publicKey());
    click("backendSaveButton");
    ASSERT_TRUE(waitUntil([&] { return !signOutShown(); }));
    EXPECT_EQ(service->user().value(), std::nullopt);
    // The stored copy has to go as well, or the next start would find a session that belongs to
    // the replaced backend.
    EXPECT_EQ(keptItem(), std::nullopt);
    signInThroughThePane("bob@example.org", "battery staple");
    EXPECT_EQ(other.count("POST", "/auth/v1/token?grant_type=password"), 1u);
    // Still one, the count from before the switch: the second sign-in did not go to the first
    // backend.
    EXPECT_EQ(fake.count("POST", "/auth/v1/token?grant_type=password"), 1u);
}

// A session kept while the settings were missing is taken up again once
// they name its backend, as the next start would.
TEST_F(BuildInServicePaneTest, AKeptSessionReturnsWhenItsBackendIsSavedAgain) {
    fake.addAccount("ada@example.org", "correct horse");
    open();
    signInThroughThePane();
    ASSERT_NE(keptItem(), std::nullopt);
    // The pane goes first and the service it displays second; the following open() then works like
    // a new start.
    pane.reset();
    service.reset();

    // The settings are emptied only once the service is gone. Changing them under a running
    // service would end the session, as the test above shows, and nothing would be left to take up
    // again.
    configure("", "");
    open();
    EXPECT_FALSE(signOutShown());
    type("backendAddressField", fake.address());
    type("backendKeyField", fake.publicKey());
    click("backendSaveButton");
    // No password is typed in this second half, so the sign-out button can only appear through the
    // kept session.
    ASSERT_TRUE(waitUntil([&] { return signOutShown(); }));
    EXPECT_EQ(status(), "Signed in as ada@example.org");
}

// Plays both sides of a provider sign-in: the pane opens a link, the fake follows it as a browser
// would, and the callback it returns is handed back to the application.
TEST_F(BuildInServicePaneTest, ProviderSignInFinishesFromTheHandedOverCallback) {
    open();
    click("googleButton");
    ASSERT_TRUE(waitUntil([&] { return browser.links.size() == 1; }));
    EXPECT_TRUE(browser.links[0].starts_with(fake.address() + "/auth/v1/authorize?provider=google"))
        << browser.links[0];
    EXPECT_TRUE(showsLoading());
    const std::string callback = fake.followSignIn(browser.links[0]);
    ASSERT_EQ(fake.authorizations().size(), 1u);
    // S256 means that the link carries a hash of the verifier and not the verifier itself, so
    // reading the link is not enough to exchange the code.
    EXPECT_EQ(fake.authorizations()[0].method, "S256");

    handOver(callback);
    EXPECT_EQ(resultToast(), "Sign in suceesfully");
    ASSERT_TRUE(waitUntil([&] { return signOutShown(); }));
    EXPECT_EQ(status(), "Signed in as octo@example.org");
    // The code is exchanged once; a second exchange of a one-time code would be refused by an
    // ordinary server.
    EXPECT_EQ(fake.codeExchanges(), 1u);
    EXPECT_NE(keptItem(), std::nullopt);

    saveScreenshot(*pane, QStringLiteral("signin-pane-signed-in-light"));
    // Applied while the pane is already open, so the second picture also shows whether the pane
    // follows a change of palette.
    ScopedApplicationPalette dark(darkPalette());
    settle();
    saveScreenshot(*pane, QStringLiteral("signin-pane-signed-in-dark"));
}

TEST_F(BuildInServicePaneTest, ABrowserThatCannotBeOpenedIsSaid) {
    // No opener and no browser on this desktop.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // An empty folder as the whole PATH leaves no browser command to be found. It is declared
    // before the variable that names it, so it outlives that setting.
    TempDir emptyFolder;
    ScopedEnv path("PATH", emptyFolder.path().string());
    // Qt also looks at BROWSER and DEFAULT_BROWSER for a command to run, so both are emptied along
    // with the search path.
    ScopedEnv browserVariable("BROWSER", "");
    ScopedEnv defaultBrowser("DEFAULT_BROWSER", "");
    open();
    click("googleButton");
    EXPECT_EQ(resultToast(), "No browser could be opened for the sign-in.");
    EXPECT_TRUE(resultIsError());
}

TEST_F(BuildInServicePaneTest, AnUnansweredProviderSignInEndsItsWaitingToastWhenItExpires) {
    HurriedScheduler hurried(scheduler);
    // Has to be set before open(), where the service is made, or the service would run on the
    // ordinary scheduler and the wait would take its full ten minutes.
    serviceScheduler = &hurried;
    open();
    click("githubButton");
    ASSERT_TRUE(waitUntil([&] { return browser.links.size() == 1; }));
    EXPECT_TRUE(showsLoading());
    // The browser never comes back; ten minutes later (0.6 s here)...
    clockSkew = std::chrono::seconds(601);
    // The expiry is due after about 0.6 s; the limit of 5000 ms leaves room for a slow machine.
    // The toast must vanish by itself, as nobody dismisses it here.
    EXPECT_TRUE(waitUntil([&] { return toast.toastViews().empty(); }, 5000));
    EXPECT_EQ(status(), "Not signed in");
    EXPECT_FALSE(service->isAwaitingProviderSignIn().value());
}

TEST_F(BuildInServicePaneTest, SignedOutPaneInTheDark) {
    ScopedApplicationPalette dark(darkPalette());
    open();
    saveScreenshot(*pane, QStringLiteral("signin-pane-signed-out-dark"));
    EXPECT_EQ(status(), "Not signed in");
}

// Callbacks the pane did not ask for, or asks for no more: each refused with
// a toast, and the backend never sees a code exchange.
struct ForgedCase {
    const char* name;
    // Runs with the pane open, brings about the situation in which the callback must be refused,
    // and returns that callback.
    std::function<std::string(BuildInServicePaneTest&)> make;
    std::string toast;
};

class PaneForgedCallbackTest : public BuildInServicePaneTest,
                               public ::testing::WithParamInterface<ForgedCase> {};

// Shared by callbacks with an unknown state and by those already used, and defined above the table
// because the rows copy it during initialisation.
const std::string notPending =
    "This sign-in was not started here or has already been used. Please sign in again.";

std::string withState(const std::string& callback, const std::string& state) {
    return "morlane-oauth://oauth?state=" + state + callback.substr(callback.find('&'));
}

const ForgedCase forgedCases[] = {
    {"no_pending_sign_in",
     [](auto&) { return std::string("morlane-oauth://oauth?state=guessed&code=c1"); }, notPending},
    {"unknown_state", [](auto& t) { return withState(t.providerCallback(), "forged"); },
     notPending},
    {"used_state",
     [](auto& t) {
         // Uses the callback up properly and signs out again, so the second use is judged by
         // itself and the later "not signed in" checks hold.
         const std::string callback = t.providerCallback();
         t.handOver(callback);
         EXPECT_EQ(t.resultToast(), "Sign in suceesfully");
         t.click("signOutButton");
         EXPECT_EQ(t.resultToast(), "Sign out");
         return callback;
     },
     notPending},
    {"expired_state",
     [](auto& t) {
         // The callback is fetched before the clock moves, so its state and code are right and
         // only its age is wrong: 601 s, one second past ten minutes.
         const std::string callback = t.providerCallback();
         t.clockSkew = std::chrono::seconds(601);
         return callback;
     },
     "This sign-in has expired. Please sign in again."},
    {"tokens_instead_of_a_code",
     [](auto& t) {
         // Cutting at the first "&" keeps the genuine state and drops the code. The refusal can
         // then only be due to the tokens in the fragment.
         const std::string callback = t.providerCallback();
         return callback.substr(0, callback.find('&')) + "#access_token=at-x&refresh_token=rt-x";
     },
     "This sign-in answer carries tokens instead of a code and was refused."},
    {"not_a_link", [](auto&) { return std::string("42"); }, "Invalid URL address"},
    {"empty_link", [](auto&) { return std::string(); }, "Invalid URL address"},
};

TEST_P(PaneForgedCallbackTest, IsRefusedWithAToastAndNothingIsExchanged) {
    const auto& c = GetParam();
    open();
    const std::string callback = c.make(*this);
    settle();
    // Removes toasts left by the preparation, such as "Sign out" in the used-state row, so that
    // the toast read below belongs to the forged callback.
    toast.dismiss();
    // A baseline rather than zero, because the used-state row has already made one genuine
    // exchange; it must be 1 before and 1 after.
    const auto exchanges = fake.codeExchanges();

    handOver(callback);
    EXPECT_EQ(resultToast(), c.toast);
    EXPECT_TRUE(resultIsError());
    // Nothing is to be exchanged: a while for a wrong exchange to show.
    QTest::qWait(200);
    EXPECT_EQ(fake.codeExchanges(), exchanges);
    EXPECT_FALSE(signOutShown());
    EXPECT_EQ(service->user().value(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Callbacks, PaneForgedCallbackTest, ::testing::ValuesIn(forgedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sign-out forgets the session here whether or not the server hears of it.
struct SignOutCase {
    const char* name;
    // When false, the backend is shut down after the sign-in and before the sign-out.
    bool serverUp;
    std::string toast;
};

class PaneSignOutTest : public BuildInServicePaneTest,
                        public ::testing::WithParamInterface<SignOutCase> {};

const SignOutCase signOutCases[] = {
    {"server_told", true, "Sign out"},
    {"server_down", false,
     "You are signed out on this computer, but the server could not be reached."},
};

TEST_P(PaneSignOutTest, ForgetsTheSessionHere) {
    const auto& c = GetParam();
    ada(fake);
    open();
    signInThroughThePane();
    // Makes sure there is a stored session to lose; otherwise the check for an empty store at the
    // end would prove nothing.
    ASSERT_NE(keptItem(), std::nullopt);
    // Has to wait until now, since the sign-in above needs a running backend.
    if (!c.serverUp) fake.shutDown();

    click("signOutButton");
    // The answer may already be there when click() returns, so either the loading toast or the
    // finished one will do.
    EXPECT_TRUE(showsLoading() || !toast.toastViews().empty());
    EXPECT_EQ(resultToast(), c.toast);
    ASSERT_TRUE(waitUntil([&] { return !signOutShown(); }));
    EXPECT_EQ(status(), "Not signed in");
    EXPECT_TRUE(child<QLineEdit>("emailField")->text().isEmpty());
    EXPECT_EQ(keptItem(), std::nullopt);
    if (c.serverUp) {
        // Exactly one logout request; with the server down there is none to count, and the session
        // must be gone regardless.
        EXPECT_EQ(fake.count("POST", "/auth/v1/logout"), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Server, PaneSignOutTest, ::testing::ValuesIn(signOutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildInServicePaneTest, ARestartWithAStoredSessionIsSignedInWithoutAction) {
    ada(fake);
    open();
    signInThroughThePane();
    // Writes to the store finish in the background, so the restart waits for them; otherwise the
    // keychain read below could still lack the session.
    ASSERT_TRUE(secrets->waitForWrites(std::chrono::seconds(10)));
    pane.reset();
    service.reset();

    // The next start: the keychain read again, a new service and pane.
    secrets = loadedKeychain();
    open();
    EXPECT_TRUE(waitUntil([&] { return signOutShown(); }));
    EXPECT_EQ(status(), "Signed in as ada@example.org");
    // Still the one password request from before the restart: the second start relied on the
    // stored session.
    EXPECT_EQ(fake.count("POST", "/auth/v1/token?grant_type=password"), 1u);
}

TEST_F(BuildInServicePaneTest, AStalledBackendAtStartFreezesNothing) {
    ada(fake);
    open();
    signInThroughThePane();
    ASSERT_NE(keptItem(), std::nullopt);
    pane.reset();
    service.reset();

    // The next start finds the session due for renewal and the backend
    // answering nothing.
    fake.failNext("POST", "/auth/v1/token", FakeHostedBackend::Fault::stall, 3);
    // Leaves 3600 − 3570 = 30 s of the token's life. It is set before open(), so the new service
    // finds the session due as soon as it loads it.
    clockSkew = std::chrono::seconds(3570);  // within the last minute of its hour
    secrets = loadedKeychain();
    open();
    // Waits until the renewal has reached the backend, so the checks below run while it hangs and
    // not before it starts.
    ASSERT_TRUE(waitUntil(
        [&] { return fake.count("POST", "/auth/v1/token?grant_type=refresh_token") == 1; }));
    // The kept session shows while its renewal hangs, and the pane still
    // answers: signing out here does not wait for the backend.
    EXPECT_TRUE(signOutShown());
    EXPECT_EQ(status(), "Signed in as ada@example.org");
    click("signOutButton");
    // The limit of 2 s is tight on purpose: a sign-out that waited for the stalled request would
    // miss it.
    EXPECT_TRUE(waitUntil([&] { return !signOutShown(); }, 2000));
    EXPECT_EQ(status(), "Not signed in");
}

TEST_F(BuildInServicePaneTest, NoSecretReachesTheOutputOrTheSettingsFile) {
    ada(fake);
    fake.setAccessTokenLifetime(2);  // renewed a second after each sign-in
    std::vector<std::string> secretTexts{"correct horse"};
    // An ASSERT inside a lambda leaves only that lambda, so a missing session stops here before it
    // is dereferenced, and the test looks for the failure later.
    const auto keepSession = [&] {
        const auto kept = keptItem();
        const auto session = kept ? sessionFromStoredText(*kept) : std::nullopt;
        ASSERT_NE(session, std::nullopt);
        secretTexts.push_back(session->accessToken);
        secretTexts.push_back(session->refreshToken);
    };
    // A provider sign-in (its code), a sign-out, a password sign-in and a
    // renewal, with the console captured; failures end the capture too.
    const auto signInsAndOut = [&] {
        open();
        const std::string callback = providerCallback();
        // Skips the five characters of "code=" and takes everything after them, which relies on
        // the code being the last parameter of the callback.
        secretTexts.push_back(callback.substr(callback.find("code=") + 5));
        handOver(callback);
        ASSERT_TRUE(waitUntil([&] { return signOutShown(); }));
        keepSession();
        click("signOutButton");
        ASSERT_TRUE(waitUntil([&] { return !signOutShown(); }));
        signInThroughThePane();
        // Waits for a renewal, so that the session kept next holds renewed tokens and the renewal
        // itself ran while the console was captured.
        ASSERT_TRUE(waitUntil(
            [&] { return fake.count("POST", "/auth/v1/token?grant_type=refresh_token") >= 1; },
            15000));
        settle();
        keepSession();
    };
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Kept in a lambda so that a failed ASSERT returns to this point and the capture below is
    // always ended and read.
    signInsAndOut();
    const std::string output =
        ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(HasFatalFailure()) << output;
    // Proves that the capture works: with an empty output the searches for secrets below would
    // pass without meaning anything.
    EXPECT_NE(output.find("登录状态: signedIn"), std::string::npos) << "the console was captured";

    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string settings = file.readAll().toStdString();
    ASSERT_NE(settings.find(fake.address()), std::string::npos);  // the file that was written
    // One password, one code, and two tokens from each of two kept sessions: 1 + 1 + 2 × 2 = 6. A
    // missing text would otherwise go unnoticed.
    ASSERT_EQ(secretTexts.size(), 6u);
    for (const std::string& secret : secretTexts) {
        // An empty text is found in any string and a very short one could match by chance, so the
        // length is checked before the searches.
        ASSERT_GE(secret.size(), 8u);
        EXPECT_EQ(output.find(secret), std::string::npos) << "in the output";
        EXPECT_EQ(settings.find(secret), std::string::npos) << "in the settings file";
    }
}

}  // namespace
}  // namespace morlane::test
