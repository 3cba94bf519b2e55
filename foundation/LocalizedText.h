#pragma once

#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace morlane {

class TextBundle;

// A text the program puts on screen: its key in the table "Localizable" and
// its English default. The value is looked up on the first read, in the
// user's language, and kept from then on, so a change of language shows at
// the next start. Reading never fails: a missing table or key gives the
// English default. Any thread may read.
//
// Texts are shown exactly as the table holds them; none takes arguments, and
// a screen that shows a value with a text appends the value itself. Texts
// live in static storage: a resolved value is kept until the process ends.
class LocalizedText {
public:
    constexpr LocalizedText(std::string_view key, std::string_view englishDefault)
        : key_(key), englishDefault_(englishDefault) {}
    LocalizedText(const LocalizedText&) = delete;
    LocalizedText& operator=(const LocalizedText&) = delete;

    std::string_view key() const { return key_; }
    std::string_view englishDefault() const { return englishDefault_; }

    // The text in the program's own bundle.
    const std::string& value() const;
    operator const std::string&() const { return value(); }

    // The text as `bundle` gives it, without touching the kept value.
    std::string resolve(const TextBundle& bundle) const;

    // The table every text is looked up in.
    static constexpr std::string_view table = "Localizable";

    // Every text, in the order of the table's areas.
    static std::span<const LocalizedText* const> all();

    // Shared buttons and the modal alert
    static const LocalizedText cancel;
    static const LocalizedText delete_;  // "delete" is taken by the language
    static const LocalizedText ok;
    static const LocalizedText gotIt;
    static const LocalizedText messageDeleteConfirm;
    static const LocalizedText messageDeleteCanNotRollback;

    // Chat engine: error messages and notices
    static const LocalizedText requestTimeout;
    static const LocalizedText networkUnreaceable;
    static const LocalizedText notLoggedIn;
    static const LocalizedText messagePlaceholderNil;
    static const LocalizedText requestFail;
    static const LocalizedText openaiSettingTips;
    static const LocalizedText azureSettingTip;
    static const LocalizedText notSetDeployName;
    static const LocalizedText buildInServerNotSetUp;
    static const LocalizedText buildInServerHostMissing;
    static const LocalizedText buildInServerKeyMissing;
    static const LocalizedText openaiKeyMissing;
    static const LocalizedText azureNotSetUp;
    static const LocalizedText azureKeyMissing;
    static const LocalizedText azureResourceMissing;
    static const LocalizedText replyEndedByError;
    static const LocalizedText messageSaveFail;

    // Conversation view
    static const LocalizedText stop;
    static const LocalizedText regenerate;
    static const LocalizedText me;
    static const LocalizedText characterCount;
    static const LocalizedText copyToClipboard;
    static const LocalizedText deleteMessage;
    static const LocalizedText history;
    static const LocalizedText messagePlaceholder;
    static const LocalizedText server;
    static const LocalizedText feedback;
    static const LocalizedText feedbackTooltip;
    static const LocalizedText feedbackBody;
    static const LocalizedText gptvisionModelDesc;
    static const LocalizedText downloadSuccessful;
    static const LocalizedText webChatPageMissing;
    static const LocalizedText webChatPageInsecure;

    // Tabs, status menu and general settings
    static const LocalizedText createPrompt;
    static const LocalizedText openMorlane;
    static const LocalizedText settings;
    static const LocalizedText checkForUpdate;
    static const LocalizedText quit;
    static const LocalizedText general;
    static const LocalizedText launch;
    static const LocalizedText launchAtLogin;
    static const LocalizedText font;
    static const LocalizedText hotCorner;
    static const LocalizedText hotCornerTips;
    static const LocalizedText none;
    static const LocalizedText topLeft;
    static const LocalizedText topRight;
    static const LocalizedText bottomLeft;
    static const LocalizedText bottomRight;
    static const LocalizedText newTab;
    static const LocalizedText nextTab;
    static const LocalizedText previousTab;

    // Onboarding
    static const LocalizedText apiKey;
    static const LocalizedText fillInApiKey;
    static const LocalizedText shortcutKeys;
    static const LocalizedText recordShortcut;
    static const LocalizedText next;
    static const LocalizedText done;
    static const LocalizedText goSetting;

    // OpenAI and Azure OpenAI settings panes
    static const LocalizedText save;
    static const LocalizedText saveSuccess;
    static const LocalizedText settingFail;
    static const LocalizedText getApiKey;
    static const LocalizedText openAiKeyIsEmpty;
    static const LocalizedText fillInTheResourceName;
    static const LocalizedText fillInTheApiVersion;
    static const LocalizedText fillInDeployName;

    // Assistant editor and icon picker
    static const LocalizedText tabIcon;
    static const LocalizedText name;
    static const LocalizedText prompt;
    static const LocalizedText systemPromptPlaceholder;
    static const LocalizedText alreadyExist;
    static const LocalizedText chat;
    static const LocalizedText assistantApi;
    static const LocalizedText chatDesc;
    static const LocalizedText assistantDesc;
    static const LocalizedText add;
    static const LocalizedText update;
    static const LocalizedText successfulOperation;
    static const LocalizedText selectIcon;
    static const LocalizedText invalidateUrl;
    static const LocalizedText nameShouldNotEmpty;
    static const LocalizedText promptShouldNotEmpty;
    static const LocalizedText chatDiffAssistantWarn;
    static const LocalizedText customUpload;
    static const LocalizedText iconUploadPrompt;
    static const LocalizedText uploadSuccess;
    static const LocalizedText uploadFail;
    static const LocalizedText imageLessThan300;
    static const LocalizedText urlNotImage;
    static const LocalizedText iconTypeUnsupported;
    static const LocalizedText iconFileTooLarge;
    static const LocalizedText assistantNoLongerExists;
    // Followed by the folder, or the file, and the system's reason.
    static const LocalizedText downloadFolderUnavailable;
    static const LocalizedText downloadSaveFailed;

    // Built-in default assistant
    static const LocalizedText assistant;
    static const LocalizedText assistantPrompt;

    // Account pane
    static const LocalizedText account;
    static const LocalizedText email;
    static const LocalizedText password;
    static const LocalizedText signUp;
    static const LocalizedText signIn;
    static const LocalizedText signOut;
    static const LocalizedText signInSuceesfully;
    static const LocalizedText signUpSuccessEmail;

    // The desktop's own: the alert's suppression box, the keychain's
    // failures, the start window
    static const LocalizedText alertSuppression;
    static const LocalizedText keychainReadFailed;
    static const LocalizedText keychainWriteFailed;
    static const LocalizedText backEnd;
    static const LocalizedText model;
    static const LocalizedText buildInServer;

    // The desktop's start-up and update check
    static const LocalizedText noTrayHint;
    static const LocalizedText updatesComeWithPackage;
    static const LocalizedText updateAvailable;
    static const LocalizedText upToDate;
    static const LocalizedText updateCheckFailed;
    static const LocalizedText updateFeedUnreadable;
    static const LocalizedText updateFeedNotFetchable;
    static const LocalizedText databaseOpenFailed;
    // The title over what the database files had to tell at start.
    static const LocalizedText databaseNotices;

    // Hosted backend sign-in
    static const LocalizedText hostedBackendNotConfigured;
    static const LocalizedText hostedBackendInvalidAddress;
    static const LocalizedText hostedBackendInvalidKey;
    static const LocalizedText hostedBackendUnreadableAnswer;
    static const LocalizedText hostedBackendSessionEnded;
    static const LocalizedText hostedBackendSignOutNotReached;
    static const LocalizedText hostedBackend;
    static const LocalizedText hostedBackendAddress;
    static const LocalizedText hostedBackendPublicKey;
    // The built-in AI server's section of the built-in service tab.
    static const LocalizedText buildInAIServer;
    static const LocalizedText buildInServerHost;
    static const LocalizedText buildInServerPublicKey;
    static const LocalizedText buildInServerHostNeeded;
    static const LocalizedText buildInServerKeyNeeded;
    static const LocalizedText buildInServerInvalidHost;
    static const LocalizedText buildInServerInvalidKey;
    static const LocalizedText hostedBackendAddressMissing;
    static const LocalizedText hostedBackendKeyMissing;
    static const LocalizedText oauthCallbackNotPending;
    static const LocalizedText oauthCallbackExpired;
    static const LocalizedText oauthCallbackWithTokens;
    static const LocalizedText oauthCallbackWithoutCode;
    static const LocalizedText oauthCallbackFailed;
    static const LocalizedText oauthRandomUnavailable;

    // Settings window
    static const LocalizedText generalSettings;
    static const LocalizedText accountSettings;
    static const LocalizedText launchAtLoginFailed;
    static const LocalizedText openAi;
    static const LocalizedText azure;
    static const LocalizedText apiHost;
    static const LocalizedText apiHostPlaceholder;
    static const LocalizedText azureKey;
    static const LocalizedText resourceName;
    static const LocalizedText apiVersion;
    static const LocalizedText deployNames;
    static const LocalizedText hostSchemeRefused;
    static const LocalizedText hostUserInfoRefused;
    static const LocalizedText hostQueryRefused;
    static const LocalizedText hostFragmentRefused;
    static const LocalizedText hostPathRefused;
    static const LocalizedText hostInvalid;
    static const LocalizedText resourceNameInvalid;
    static const LocalizedText secretServiceUnavailable;
    // Global hot keys and screenshots. The hot-key texts are followed by
    // the keys; the screenshot's by the reason.
    static const LocalizedText hotKeyTaken;
    static const LocalizedText hotKeyChangeWhere;
    static const LocalizedText hotKeysUnavailable;
    static const LocalizedText screenshotFailed;
    // Tool tips of the input bar's buttons
    static const LocalizedText attachFiles;
    static const LocalizedText attachImage;
    static const LocalizedText takeScreenshot;
    // The open panel's refusal of a file outside its folder
    static const LocalizedText messageMustBeASubfolderOfTheProject;
    // The built-in service tab of the account pane
    static const LocalizedText buildInService;
    static const LocalizedText notSignedIn;
    static const LocalizedText signedInAs;
    static const LocalizedText signedInWithoutEmail;
    static const LocalizedText signingIn;
    static const LocalizedText waitingForProviderSignIn;
    static const LocalizedText signInWithGoogle;
    static const LocalizedText signInWithGithub;
    static const LocalizedText signInWithTwitter;
    static const LocalizedText browserNotOpened;
    // The assistant editor's tools panel and its window
    static const LocalizedText codeInterpreter;
    static const LocalizedText retrievalTool;
    static const LocalizedText addFiles;
    static const LocalizedText assistantEditorTitle;
    // The "Cloud" tab of the account pane
    static const LocalizedText cloudTab;
    static const LocalizedText cloudIntro;
    static const LocalizedText cloudHost;
    static const LocalizedText cloudHostPlaceholder;
    static const LocalizedText cloudPort;
    static const LocalizedText cloudDatabase;
    static const LocalizedText cloudUser;
    static const LocalizedText cloudPassword;
    static const LocalizedText cloudStatus;
    static const LocalizedText cloudFieldsMissing;
    static const LocalizedText cloudHostInvalid;
    static const LocalizedText cloudPortInvalid;
    // Without a tray: how the panel is called up instead
    // Above a reply that cannot be shown formatted.
    static const LocalizedText replyShownAsPlainText;
    static const LocalizedText callUpByKeys;
    static const LocalizedText callUpByCornerOrKeys;
    static const LocalizedText callUpByCorner;
    static const LocalizedText callUpByCommand;
    static const LocalizedText callUpByDesktopShortcut;
    // The reply views' web engine could not be loaded
    static const LocalizedText webEngineMissing;
    static const LocalizedText settingsWithoutTray;
    static const LocalizedText webEngineAsRoot;

private:
    std::string_view key_;
    std::string_view englishDefault_;
    mutable std::once_flag once_;
    // Set once and kept for the life of the process; a pointer rather than a
    // string so that the constants can be made before any code runs.
    mutable const std::string* value_ = nullptr;
};

}  // namespace morlane
