/*
 * Turns a text's key into the words shown on screen, and holds the English wording of the
 * program's interface texts. A text is a constant object made of a key and an English default; the
 * first read asks the main bundle for its wording and keeps the answer in the object, so later
 * reads are only a pointer access. Because the objects are set up at compile time and looked up
 * only on demand, a reader needs no start-up call and no fixed order. A new text needs its
 * definition here and its address in the list at the end, which hands the whole set to code that
 * walks it.
 */
#include "foundation/LocalizedText.h"

#include <array>

#include "foundation/HotKeyTexts.h"
#include "foundation/TextBundle.h"

namespace morlane {

// Looks the text up on the first call and hands out the stored string from then on. The reference
// points into the object's own stored string, so callers can keep it without copying, and two
// calls on one text give the same address. The price is that the wording is fixed at first use: if
// the main bundle came to answer differently later, a text already read would keep its old words
// while an unread one would get the new ones. Use resolve() for an answer that must be fresh.
const std::string& LocalizedText::value() const {
    // call_once lets several threads ask for the same text at once: one runs the lookup while the
    // others wait for it to finish. If the lookup or the allocation throws, the flag stays unset,
    // the exception reaches the caller and the next call tries again. The lookup must not read
    // this same text through value(), because a nested call_once on one flag waits on itself. The
    // string sits behind a plain pointer, which, like a once_flag, can be constant-initialised.
    std::call_once(once_, [this] { value_ = new std::string(resolve(TextBundle::main())); });
    // Reading the pointer outside the lambda needs no lock: call_once returns normally only after
    // the string is stored, and that store is visible to each thread that comes back from it.
    // Moving this read above the call would break both promises.
    return *value_;
}

// Looks the text up in the given bundle without touching the stored string or its flag. It can
// therefore be called for several bundles in turn, before or after value(), and does not change
// what value() returns. The result is a new string that belongs to the caller; value() relies on
// that when it moves the result into the string it keeps.
std::string LocalizedText::resolve(const TextBundle& bundle) const {
    // The English default travels with the key, so the bundle has wording at hand besides its own
    // entries. The key is what ties a text to its translations: renaming one here without renaming
    // it in the translation table cuts that tie, whereas the C++ member can be renamed freely.
    return bundle.localizedString(key_, englishDefault_, table);
}

// Constant-initialised, so a text read during another file's start-up is
// never read before it exists.
constinit const LocalizedText LocalizedText::cancel{"cancel", "Cancel"};
// The underscore keeps the member clear of the C++ keyword; the key has none. Keys and member
// names are separate in general, so take a key from the braces and do not derive it from the
// member.
constinit const LocalizedText LocalizedText::delete_{"delete", "Delete"};
constinit const LocalizedText LocalizedText::ok{"ok", "OK"};
constinit const LocalizedText LocalizedText::gotIt{"got_it", "Got it"};
// The question and the warning after it are two texts with their own keys, so a dialogue can show
// one as its heading and the other as its detail. Either can be reworded without the other.
constinit const LocalizedText LocalizedText::messageDeleteConfirm{
    "message_delete_confirm", "Are you sure you want to delete?"};
constinit const LocalizedText LocalizedText::messageDeleteCanNotRollback{
    "message_delete_can_not_rollback", "Cannot be restored after deletion"};
constinit const LocalizedText LocalizedText::requestTimeout{"request_timeout", "Request timed out"};
constinit const LocalizedText LocalizedText::networkUnreaceable{"network_unreaceable",
                                                                "No network connection"};
constinit const LocalizedText LocalizedText::notLoggedIn{"not_logged_in", "Login required"};
constinit const LocalizedText LocalizedText::messagePlaceholderNil{"message_placeholder_nil",
                                                                   "Message placeholder is empty"};
constinit const LocalizedText LocalizedText::requestFail{"request_fail", "Request failed"};
constinit const LocalizedText LocalizedText::openaiSettingTips{
    "openai_setting_tips", "Please make sure to set the OpenAI API Key"};
constinit const LocalizedText LocalizedText::azureSettingTip{"azure_setting_tip",
                                                             "Make sure to set the Azure API Key"};
constinit const LocalizedText LocalizedText::notSetDeployName{
    "not_set_deploy_name",
    "The currently selected model does not have a corresponding deploy name set"};
// This text and the next two cover one condition in three cases: host and key both missing, only
// the host missing, only the key missing. With a host filled in and no key, the fitting text is
// buildInServerKeyMissing. They are whole sentences rather than pieces to join, because a
// translation may need a different word order or a plural verb, as the English does here with
// "are" and "is".
constinit const LocalizedText LocalizedText::buildInServerNotSetUp{
    "built_in_server_not_set_up",
    "The built-in AI server is not set up: its server host and public key are missing."};
constinit const LocalizedText LocalizedText::buildInServerHostMissing{
    "built_in_server_host_missing",
    "The built-in AI server is not set up: its server host is missing."};
constinit const LocalizedText LocalizedText::buildInServerKeyMissing{
    "built_in_server_key_missing",
    "The built-in AI server is not set up: its server public key is missing."};
constinit const LocalizedText LocalizedText::openaiKeyMissing{
    "openai_key_missing", "OpenAI is not set up: its API key is missing."};
// The same split as for the built-in server: this one when key and resource name are both missing,
// the next two when just one of them is. Using this one for a single gap would send the user
// looking for a value that is already filled in.
constinit const LocalizedText LocalizedText::azureNotSetUp{
    "azure_not_set_up", "Azure OpenAI is not set up: its API key and resource name are missing."};
constinit const LocalizedText LocalizedText::azureKeyMissing{
    "azure_key_missing", "Azure OpenAI is not set up: its API key is missing."};
constinit const LocalizedText LocalizedText::azureResourceMissing{
    "azure_resource_missing", "Azure OpenAI is not set up: its resource name is missing."};
constinit const LocalizedText LocalizedText::replyEndedByError{
    "reply_ended_by_error", "This reply was cut short by an error."};
constinit const LocalizedText LocalizedText::messageSaveFail{"message_save_fail",
                                                             "The message could not be saved"};
constinit const LocalizedText LocalizedText::stop{"stop", "Stop"};
constinit const LocalizedText LocalizedText::regenerate{"regenerate", "Regenerate"};
constinit const LocalizedText LocalizedText::me{"me", "Me"};
constinit const LocalizedText LocalizedText::characterCount{"character_count", "Character"};
constinit const LocalizedText LocalizedText::copyToClipboard{"copy_to_clipboard",
                                                             "copy to clipboard"};
constinit const LocalizedText LocalizedText::deleteMessage{"delete_message", "delete message"};
constinit const LocalizedText LocalizedText::history{"history", "History"};
// The key names in brackets are plain words in the text and are not read from the key handling. If
// the keys that send or break a line change, this text and its translations have to change with
// them.
constinit const LocalizedText LocalizedText::messagePlaceholder{
    "message_placeholder", "[Enter] Send, [Shift+Enter] New Line"};
constinit const LocalizedText LocalizedText::server{"server", "Server"};
constinit const LocalizedText LocalizedText::feedback{"feedback", "Feedback"};
constinit const LocalizedText LocalizedText::feedbackTooltip{
    "feedback_tooltip", "Any suggestions for improvement will be greatly appreciated"};
// Neighbouring literals are joined by the compiler with nothing between them, so the space that
// separates two words has to stand inside one of the pieces. Here "Your " ends with it; without it
// the text would read "Youropinion". The same holds for the other texts split over several lines.
constinit const LocalizedText LocalizedText::feedbackBody{
    "feedback_body",
    "Thank you for using our products/services and taking the time to send us feedback. Your "
    "opinion is very important to us."};
constinit const LocalizedText LocalizedText::gptvisionModelDesc{
    "gptvision_model_desc", "Please switch the model to GPT4-1106 Preview first"};
constinit const LocalizedText LocalizedText::downloadSuccessful{"download_successful",
                                                                "Download successful"};
// The name of the setting is written out in the sentence, so that a user can find what to set.
// Renaming the setting means changing it here and in the translations too, since no compiler check
// links the two.
constinit const LocalizedText LocalizedText::webChatPageMissing{
    "web_chat_page_missing", "No web chat page is set (setting com.veldarine.gpt.webChatPage)"};
// States two accepted cases: https to any host, and plain http only to this computer, where the
// traffic does not cross a network. The same rule is worded again in hostedBackendInvalidAddress,
// so a change to the rule for both should reach both texts.
constinit const LocalizedText LocalizedText::webChatPageInsecure{
    "web_chat_page_insecure",
    "The web chat page must be an https address, or an http address on this computer"};
constinit const LocalizedText LocalizedText::createPrompt{"create_prompt", "New"};
constinit const LocalizedText LocalizedText::openMorlane{"open_morlane", "Open Morlane"};
constinit const LocalizedText LocalizedText::settings{"settings", "Settings"};
constinit const LocalizedText LocalizedText::checkForUpdate{"check_for_update",
                                                            "Check for updates"};
constinit const LocalizedText LocalizedText::quit{"quit", "Quit"};
constinit const LocalizedText LocalizedText::general{"general", "General"};
// This caption brings its own colon, as getApiKey does, while others such as font have none. Code
// that lays out a form should not add a colon to captions across the board, or this one would show
// two.
constinit const LocalizedText LocalizedText::launch{"launch", "Launch:"};
constinit const LocalizedText LocalizedText::launchAtLogin{"launch_at_login", "Launch at Login"};
constinit const LocalizedText LocalizedText::font{"font", "Font Size"};
constinit const LocalizedText LocalizedText::hotCorner{"hot_corner", "Hot Corner"};
constinit const LocalizedText LocalizedText::hotCornerTips{
    "hot_corner_tips", "When the mouse moves to this position, the Morlane window will open"};
constinit const LocalizedText LocalizedText::none{"none", "None"};
constinit const LocalizedText LocalizedText::topLeft{"top_left", "Top left"};
constinit const LocalizedText LocalizedText::topRight{"top_right", "Top right"};
constinit const LocalizedText LocalizedText::bottomLeft{"bottom_left", "Bottom left"};
constinit const LocalizedText LocalizedText::bottomRight{"bottom_right", "Bottom right"};
constinit const LocalizedText LocalizedText::newTab{"new_tab", "New Tab"};
constinit const LocalizedText LocalizedText::nextTab{"next_tab", "Next Tab"};
constinit const LocalizedText LocalizedText::previousTab{"previous_tab", "Previous Tab"};
constinit const LocalizedText LocalizedText::apiKey{"api_key", "API key"};
constinit const LocalizedText LocalizedText::fillInApiKey{
    "fill_in_api_key",
    "Please fill in your own API Key, you can find it at "
    "https://platform.openai.com/account/api-keys, if you do not have your own API Key, we support "
    "ChatGPT3.5 by default for you to use"};
constinit const LocalizedText LocalizedText::shortcutKeys{"shortcut_keys", "Shortcut keys"};
// The default keys are spelled out in the sentence and are not looked up. A change of the default
// shortcut has to be made here and in the translations as well, or the text goes on naming the old
// one.
constinit const LocalizedText LocalizedText::recordShortcut{
    "record_shortcut",
    "Record shortcut key (optional); the default shortcut key to display the Morlane dialogue "
    "window is option + space, you can modify it in the settings."};
constinit const LocalizedText LocalizedText::next{"next", "Next"};
constinit const LocalizedText LocalizedText::done{"done", "Done"};
constinit const LocalizedText LocalizedText::goSetting{"go_setting", "Go Settings"};
constinit const LocalizedText LocalizedText::save{"save", "Save"};
constinit const LocalizedText LocalizedText::saveSuccess{"save_success", "Save succeeded"};
constinit const LocalizedText LocalizedText::settingFail{"setting_fail", "Setup failed"};
constinit const LocalizedText LocalizedText::getApiKey{"get_api_key", "Get API Key:"};
constinit const LocalizedText LocalizedText::openAiKeyIsEmpty{"open_ai_key_is_empty",
                                                              "Open AI key  cannot be empty"};
constinit const LocalizedText LocalizedText::fillInTheResourceName{"fill_in_the_resource_name",
                                                                   "Please fill in Resource Name"};
constinit const LocalizedText LocalizedText::fillInTheApiVersion{"fill_in_the_api_version",
                                                                 "Please fill in API Version"};
constinit const LocalizedText LocalizedText::fillInDeployName{
    "fill_in_deploy_name", "Please fill in at least one deploy name"};
constinit const LocalizedText LocalizedText::tabIcon{"tab_icon", "Tab Icon"};
constinit const LocalizedText LocalizedText::name{"name", "Name"};
constinit const LocalizedText LocalizedText::prompt{"prompt", "Prompt"};
constinit const LocalizedText LocalizedText::systemPromptPlaceholder{
    "system_prompt_placeholder",
    "Example:I want you to act as an English translator, spelling corrector and improver. I will "
    "speak to you in any language and you will detect the language, translate it and answer in the "
    "corrected and improved version of my text, in English."};
// Go by the shown words when choosing this text: it reads "Add or Edit", which its key does not
// suggest.
constinit const LocalizedText LocalizedText::alreadyExist{"already_exist", "Add or Edit"};
constinit const LocalizedText LocalizedText::chat{"chat", "Chat"};
constinit const LocalizedText LocalizedText::assistantApi{"assistant_api", "Assistant API"};
constinit const LocalizedText LocalizedText::chatDesc{
    "chat_desc",
    "A pure text chat model with seamless data transfer, ensuring rapid response times. In "
    "addition to text processing, the GPT4-V can also be configured to analyze and identify "
    "images."};
// The \n is a real line break inside the value, so the place that shows this text has to allow
// more than one line. A translation carries its own break; none is added after the lookup.
constinit const LocalizedText LocalizedText::assistantDesc{
    "assistant_desc",
    "Assistants API: Code Interpreter, Retrieval, and Function calling.File upload, answer based "
    "on uploaded documents and other functions.Non-streaming data transfer leads to slower "
    "response times. \n Currently Build-In API Key does not support this feature."};
constinit const LocalizedText LocalizedText::add{"add", "Add"};
constinit const LocalizedText LocalizedText::update{"update", "Update"};
constinit const LocalizedText LocalizedText::successfulOperation{"successful_operation",
                                                                 "Operation succeeded"};
constinit const LocalizedText LocalizedText::selectIcon{"select_icon", "Please select an icon"};
constinit const LocalizedText LocalizedText::invalidateUrl{"invalidate_url", "Invalid URL address"};
constinit const LocalizedText LocalizedText::nameShouldNotEmpty{"name_should_not_empty",
                                                                "Name cannot be empty"};
constinit const LocalizedText LocalizedText::promptShouldNotEmpty{"prompt_should_not_empty",
                                                                  "Prompt cannot be empty"};
constinit const LocalizedText LocalizedText::chatDiffAssistantWarn{
    "chat_diff_assistant_warn", "Chat cannot be changed to Assistant, and vice versa."};
constinit const LocalizedText LocalizedText::customUpload{"custom_upload", "Upload"};
// The size bounds are words in the text, not values taken from the check that applies them. A
// picture of 36x36 or 300x300 is within the bounds as worded here. If the limits move, this text,
// imageLessThan300 and their translations have to move too.
constinit const LocalizedText LocalizedText::iconUploadPrompt{
    "icon_upload_prompt",
    "File name or used for future icon search, please use appropriate file name when uploading, "
    "resolution is minimum 36x36 maximum 300x300"};
constinit const LocalizedText LocalizedText::uploadSuccess{"upload_success", "Upload succeeded"};
constinit const LocalizedText LocalizedText::uploadFail{"upload_fail", "Upload failed"};
constinit const LocalizedText LocalizedText::imageLessThan300{
    "image_less_than_300", "The image size should be less than 300"};
constinit const LocalizedText LocalizedText::urlNotImage{"url_not_image",
                                                         "The image was not found at this address"};
constinit const LocalizedText LocalizedText::iconTypeUnsupported{
    "icon_type_unsupported", "An icon can be a PNG, JPEG, GIF or WebP picture"};
// "At most" includes the limit itself, so a file of exactly 1 MB is allowed by this wording. As
// with the picture size, the number is only text and has to be kept in step with the check by
// hand.
constinit const LocalizedText LocalizedText::iconFileTooLarge{
    "icon_file_too_large", "The image file should be at most 1 MB"};
constinit const LocalizedText LocalizedText::assistantNoLongerExists{
    "assistant_no_longer_exists", "This assistant no longer exists"};
// The closing colon leaves room for the folder or the reason, which the caller puts after the
// text. A text takes no arguments, so such detail can only follow it; a translation must keep its
// sentence open at the end in the same way. downloadSaveFailed and several later failure texts are
// built alike.
constinit const LocalizedText LocalizedText::downloadFolderUnavailable{
    "download_folder_unavailable", "The Downloads folder cannot be used:"};
constinit const LocalizedText LocalizedText::downloadSaveFailed{"download_save_failed",
                                                                "The file could not be saved:"};
constinit const LocalizedText LocalizedText::assistant{"assistant", "Assistant"};
// The value ends with a space after the full stop. It is part of the string, so trimming it
// changes the value, and a comparison with a trimmed copy would fail.
constinit const LocalizedText LocalizedText::assistantPrompt{
    "assistant_prompt",
    "You are ChatGPT, a large language model trained by OpenAI, based on the GPT-3.5 "
    "architecture. "};
constinit const LocalizedText LocalizedText::account{"account", "Account"};
constinit const LocalizedText LocalizedText::email{"email", "email"};
// cloudPassword has nearly the same English but a key of its own, so the two can be translated and
// capitalised separately. Keep one key for one place of use: two texts with the same key would be
// given the same entry by the bundle.
constinit const LocalizedText LocalizedText::password{"password", "password"};
constinit const LocalizedText LocalizedText::signUp{"sign_up", "Sign up"};
constinit const LocalizedText LocalizedText::signIn{"sign_in", "Sign in"};
constinit const LocalizedText LocalizedText::signOut{"sign_out", "Sign out"};
constinit const LocalizedText LocalizedText::signInSuceesfully{"sign_in_suceesfully",
                                                               "Sign in suceesfully"};
constinit const LocalizedText LocalizedText::signUpSuccessEmail{
    "sign_up_success_email", "Registration is successful, please complete email verification"};
constinit const LocalizedText LocalizedText::alertSuppression{"alert_suppression",
                                                              "Do not show this message again"};
// Reading and writing have separate texts because the user's position differs: after a failed
// read, keys saved earlier may still exist, while after a failed write the new key was not kept.
// Both end in a colon for the reason to follow.
constinit const LocalizedText LocalizedText::keychainReadFailed{
    "keychain_read_failed", "Saved keys could not be read from the keychain:"};
constinit const LocalizedText LocalizedText::keychainWriteFailed{
    "keychain_write_failed", "A key could not be saved in the keychain:"};
constinit const LocalizedText LocalizedText::backEnd{"back_end", "Back end"};
constinit const LocalizedText LocalizedText::model{"model", "Model"};
constinit const LocalizedText LocalizedText::buildInServer{"build_in_server", "Built-in server"};
constinit const LocalizedText LocalizedText::noTrayHint{"no_tray_hint",
                                                        "Morlane runs without a tray icon here"};
constinit const LocalizedText LocalizedText::updatesComeWithPackage{
    "updates_come_with_package",
    "Updates of Morlane come with its package: your system's software updates install them."};
constinit const LocalizedText LocalizedText::updateAvailable{
    "update_available", "A newer version of Morlane is available:"};
constinit const LocalizedText LocalizedText::upToDate{"up_to_date", "Morlane is up to date."};
// The first half of a message whose reason comes after the colon. The next two texts are such
// reasons and therefore start in lower case: together they read "The check for updates failed: the
// update feed's address must be an https address." Shown alone, or after a full stop, they would
// look cut off.
constinit const LocalizedText LocalizedText::updateCheckFailed{"update_check_failed",
                                                               "The check for updates failed:"};
constinit const LocalizedText LocalizedText::updateFeedUnreadable{
    "update_feed_unreadable", "the update feed did not name a version and a web link."};
// Stricter than the rule for the web chat page and the hosted backend: this wording makes no
// exception for plain http on this computer.
constinit const LocalizedText LocalizedText::updateFeedNotFetchable{
    "update_feed_not_fetchable", "the update feed's address must be an https address."};
constinit const LocalizedText LocalizedText::databaseOpenFailed{
    "database_open_failed", "Morlane cannot open its database and has to quit."};
constinit const LocalizedText LocalizedText::databaseNotices{"database_notices",
                                                             "About your stored conversations"};

// The hosted backend and the built-in AI server are two different services, each with an address
// or host and a public key of its own. Their texts are close in wording, so check which service is
// meant before using one: the hosted backend is for accounts and sync, the built-in server for
// replies, as their captions below say.
constinit const LocalizedText LocalizedText::hostedBackendNotConfigured{
    "hosted_backend_not_configured",
    "The hosted backend is not configured: set its address and public key in the settings."};
constinit const LocalizedText LocalizedText::hostedBackendInvalidAddress{
    "hosted_backend_invalid_address",
    "The hosted backend's address must start with https:// (http:// only for this computer)."};
constinit const LocalizedText LocalizedText::hostedBackendInvalidKey{
    "hosted_backend_invalid_key",
    "The hosted backend's public key holds characters that cannot be sent."};
// Ends with "HTTP status:" so that the number can follow directly, as in "HTTP status: 502". The
// status is given because an answer that cannot be read offers no message of its own to show.
constinit const LocalizedText LocalizedText::hostedBackendUnreadableAnswer{
    "hosted_backend_unreadable_answer",
    "The hosted backend sent an answer this app cannot read. HTTP status:"};
constinit const LocalizedText LocalizedText::hostedBackendSessionEnded{
    "hosted_backend_session_ended", "Your session has ended. Please sign in again."};
// Reports a half success: the sign-out holds on this computer even though the server was not told.
// Wording it as a plain failure would make the user think the account is still open here.
constinit const LocalizedText LocalizedText::hostedBackendSignOutNotReached{
    "hosted_backend_sign_out_not_reached",
    "You are signed out on this computer, but the server could not be reached."};
constinit const LocalizedText LocalizedText::hostedBackend{"hosted_backend",
                                                           "Hosted backend (accounts and sync)"};
constinit const LocalizedText LocalizedText::hostedBackendAddress{"hosted_backend_address",
                                                                  "Backend address"};
constinit const LocalizedText LocalizedText::hostedBackendPublicKey{"hosted_backend_public_key",
                                                                    "Backend public key"};
constinit const LocalizedText LocalizedText::buildInAIServer{"built_in_ai_server",
                                                             "Built-in AI server (replies)"};
constinit const LocalizedText LocalizedText::buildInServerHost{"built_in_server_host",
                                                               "Server host"};
constinit const LocalizedText LocalizedText::buildInServerPublicKey{"built_in_server_public_key",
                                                                    "Server public key"};
// This text and the next ask for one empty field in a form, while buildInServerHostMissing and
// buildInServerKeyMissing state why the server cannot be used. The first kind fits next to the
// field, the second where a reply was asked for.
constinit const LocalizedText LocalizedText::buildInServerHostNeeded{
    "built_in_server_host_needed", "Please fill in the built-in AI server's host"};
constinit const LocalizedText LocalizedText::buildInServerKeyNeeded{
    "built_in_server_key_needed", "Please fill in the built-in AI server's public key"};
// A host for this server is a name with an optional port and nothing more, unlike the API host
// further down, which may also be a full address with a path. Do not share one text between the
// two fields.
constinit const LocalizedText LocalizedText::buildInServerInvalidHost{
    "built_in_server_invalid_host",
    "The built-in AI server's host must be a host name, with a port if needed, without "
    "https:// or a path."};
constinit const LocalizedText LocalizedText::buildInServerInvalidKey{
    "built_in_server_invalid_key",
    "The built-in AI server's public key must be an RSA public key in PEM form."};
constinit const LocalizedText LocalizedText::hostedBackendAddressMissing{
    "hosted_backend_address_missing", "Please fill in the hosted backend's address"};
constinit const LocalizedText LocalizedText::hostedBackendKeyMissing{
    "hosted_backend_key_missing", "Please fill in the hosted backend's public key"};
// The texts from here to oauthCallbackFailed keep apart the ways a returning sign-in can be turned
// down. An answer counts once and only for a sign-in begun here, so opening the same link a second
// time belongs to this case and not to the expired one.
constinit const LocalizedText LocalizedText::oauthCallbackNotPending{
    "oauth_callback_not_pending",
    "This sign-in was not started here or has already been used. Please sign in again."};
constinit const LocalizedText LocalizedText::oauthCallbackExpired{
    "oauth_callback_expired", "This sign-in has expired. Please sign in again."};
// A sign-in is expected to come back with a short code that the program then exchanges for tokens.
// An answer that already carries tokens is refused, not used as a shortcut, and the text says so
// plainly because trying again the same way may not help.
constinit const LocalizedText LocalizedText::oauthCallbackWithTokens{
    "oauth_callback_with_tokens",
    "This sign-in answer carries tokens instead of a code and was refused."};
constinit const LocalizedText LocalizedText::oauthCallbackWithoutCode{
    "oauth_callback_without_code", "The sign-in answer holds no code. Please sign in again."};
constinit const LocalizedText LocalizedText::oauthCallbackFailed{"oauth_callback_failed",
                                                                 "The sign-in was not completed."};
constinit const LocalizedText LocalizedText::oauthRandomUnavailable{
    "oauth_random_unavailable",
    "The sign-in could not be started: the system's random number generator failed."};

constinit const LocalizedText LocalizedText::generalSettings{"general_settings",
                                                             "General settings"};
constinit const LocalizedText LocalizedText::accountSettings{"account_settings",
                                                             "Account settings"};
constinit const LocalizedText LocalizedText::launchAtLoginFailed{
    "launch_at_login_failed", "Launch at login could not be changed:"};
constinit const LocalizedText LocalizedText::openAi{"open_ai", "OpenAI"};
constinit const LocalizedText LocalizedText::azure{"azure", "Azure"};
constinit const LocalizedText LocalizedText::apiHost{"api_host", "API Host"};
// Shows the two accepted forms side by side: a bare host name, and a full address with scheme,
// port and path. The refusals that follow are worded to agree with it, so a change to the accepted
// forms touches the placeholder as well.
constinit const LocalizedText LocalizedText::apiHostPlaceholder{
    "api_host_placeholder", "api.openai.com, or http://127.0.0.1:8080/v1"};
constinit const LocalizedText LocalizedText::azureKey{"azure_key", "Key"};
constinit const LocalizedText LocalizedText::resourceName{"resource_name", "Resource Name"};
constinit const LocalizedText LocalizedText::apiVersion{"api_version", "API Version"};
constinit const LocalizedText LocalizedText::deployNames{"deploy_names", "Deployments"};
// One text for each part of an address that can be wrong, so the user learns which part to remove.
// They cover, in order, the scheme, a user name or password, a query, a fragment, and a path
// without a scheme; hostInvalid takes the remaining cases and leaves its end open for the detail.
constinit const LocalizedText LocalizedText::hostSchemeRefused{
    "host_scheme_refused",
    "The API host must be a host name, or an address starting with http:// or https://"};
constinit const LocalizedText LocalizedText::hostUserInfoRefused{
    "host_user_info_refused", "The API host cannot hold a user name or password"};
constinit const LocalizedText LocalizedText::hostQueryRefused{
    "host_query_refused", "The API host cannot hold a query (the part after \"?\")"};
constinit const LocalizedText LocalizedText::hostFragmentRefused{
    "host_fragment_refused", "The API host cannot hold a fragment (the part after \"#\")"};
constinit const LocalizedText LocalizedText::hostPathRefused{
    "host_path_refused", "A path needs the full address: start it with http:// or https://"};
constinit const LocalizedText LocalizedText::hostInvalid{"host_invalid",
                                                         "The API host is not a valid address:"};
// 63 is the longest a single label may be in the domain name system. "Inner" hyphens means not
// first or last: my-res fits, while -res and res- do not. A dot would start a second label, so
// my.res is refused as well.
constinit const LocalizedText LocalizedText::resourceNameInvalid{
    "resource_name_invalid",
    "The resource name must be one label of a host name: letters, digits and inner hyphens, at "
    "most 63"};
// The remedy comes before the keyring's own message, because that message is added after the final
// colon and may be long or technical. Moving "The keyring said:" forward would put the added text
// in the wrong place.
constinit const LocalizedText LocalizedText::secretServiceUnavailable{
    "secret_service_unavailable",
    "Keys are kept in the desktop keyring, which cannot be reached. Start a Secret Service "
    "provider (such as GNOME Keyring) in this session and unlock it, then save again. The keyring "
    "said:"};
constinit const LocalizedText LocalizedText::hotKeyTaken{"hot_key_taken",
                                                         "Another program holds the hot key"};
// The path through the settings is written out with the words of the texts settings and general,
// not built from them. If either caption is reworded, in English or in a translation, this
// sentence has to follow, or it will send the user to a page with another name.
constinit const LocalizedText LocalizedText::hotKeyChangeWhere{
    "hot_key_change_where", "Choose other keys in Settings, General:"};
constinit const LocalizedText LocalizedText::hotKeysUnavailable{
    "hot_keys_unavailable", "Global hot keys are not available on this session"};
constinit const LocalizedText LocalizedText::screenshotFailed{"screenshot_failed",
                                                              "The screenshot was not taken:"};
constinit const LocalizedText LocalizedText::attachFiles{"attach_files", "Attach files"};
constinit const LocalizedText LocalizedText::attachImage{"attach_image", "Attach an image"};
constinit const LocalizedText LocalizedText::takeScreenshot{"take_screenshot",
                                                            "Attach a screenshot"};
constinit const LocalizedText LocalizedText::messageMustBeASubfolderOfTheProject{
    "message_must_be_a_subfolder_of_the_project", "Choose a file inside the project folder"};
// From here to hotCornerUnavailable the definitions belong to the other struct but have the same
// type, so they too are constant-initialised and are looked up on first read through the same
// value().
constinit const LocalizedText HotKeyTexts::recordingShortcut{"recording_shortcut",
                                                             "Type the new keys"};
constinit const LocalizedText HotKeyTexts::clearShortcut{"clear_shortcut", "No keys for this"};
constinit const LocalizedText HotKeyTexts::resetShortcut{"reset_shortcut",
                                                         "Back to the default keys"};
// An open phrase to be followed by the keys, as in "Another program holds Ctrl+Space".
// shortcutNotGrabbed further down says nearly the same as a finished sentence and needs nothing
// after it; swapping the two leaves one message cut off or the other with stray keys at its end.
constinit const LocalizedText HotKeyTexts::shortcutHeldElsewhere{"shortcut_held_elsewhere",
                                                                 "Another program holds"};
constinit const LocalizedText HotKeyTexts::shortcutStillInUse{"shortcut_still_in_use",
                                                              "Still in use:"};
constinit const LocalizedText HotKeyTexts::shortcutNotGrabbed{
    "shortcut_not_grabbed", "Another program holds these keys: choose others"};
// Shift is left out of the list on purpose of the wording: Shift with a letter is ordinary typing,
// and a global hot key on it would take that letter from other programs.
constinit const LocalizedText HotKeyTexts::shortcutNeedsModifier{
    "shortcut_needs_modifier", "A hot key needs Ctrl, Alt or Super"};
// The caption of the action that already has the keys comes after this phrase. This is a clash
// inside the program, whereas shortcutHeldElsewhere and shortcutNotGrabbed speak of another
// program.
constinit const LocalizedText HotKeyTexts::shortcutTaken{"shortcut_taken",
                                                         "These keys already belong to"};
constinit const LocalizedText HotKeyTexts::shortcutUnsupported{"shortcut_unsupported",
                                                               "These keys cannot be a hot key"};
constinit const LocalizedText HotKeyTexts::shortcutsByDesktop{
    "shortcuts_by_desktop",
    "Your desktop assigns these keys: change them in its keyboard shortcut settings."};
constinit const LocalizedText HotKeyTexts::shortcutsAskingDesktop{
    "shortcuts_asking_desktop", "Asking the desktop for the hot keys…"};
// The command is part of the text, for the user to copy. The option in it has to stay the one the
// program accepts; callUpByCommand and callUpByDesktopShortcut repeat it, so a renamed option
// means changing all three and their translations.
constinit const LocalizedText HotKeyTexts::shortcutsUseCommand{
    "shortcuts_use_command",
    "No hot key can be registered on this session. To call Morlane up, bind a keyboard shortcut in "
    "the desktop's settings to the command: morlane --toggle-panel"};
constinit const LocalizedText HotKeyTexts::triggerNotAssigned{"trigger_not_assigned",
                                                              "Not assigned"};
constinit const LocalizedText HotKeyTexts::hotCornerUnavailable{
    "hot_corner_unavailable",
    "A Wayland desktop lets no program follow the pointer across the screen, so the hot corner "
    "cannot work in this session."};
constinit const LocalizedText LocalizedText::buildInService{"build_in_service", "Built-in service"};
constinit const LocalizedText LocalizedText::notSignedIn{"not_signed_in", "Not signed in"};
constinit const LocalizedText LocalizedText::signedInAs{"signed_in_as", "Signed in as"};
// The counterpart of signedInAs for an account without an address. That one ends open for the
// address to follow; with an empty address it would read "Signed in as" and stop, so this finished
// sentence takes its place.
constinit const LocalizedText LocalizedText::signedInWithoutEmail{
    "signed_in_without_email", "Signed in (this account has no e-mail address)"};
// The ellipsis is one character, not three dots, and takes three bytes in UTF-8. The string's size
// in bytes is thus larger than the number of characters shown, so do not cut such a text at a byte
// count.
constinit const LocalizedText LocalizedText::signingIn{"signing_in", "Signing in…"};
constinit const LocalizedText LocalizedText::waitingForProviderSignIn{
    "waiting_for_provider_sign_in", "Finish signing in in your browser."};
constinit const LocalizedText LocalizedText::signInWithGoogle{"sign_in_with_google",
                                                              "Sign in with Google"};
constinit const LocalizedText LocalizedText::signInWithGithub{"sign_in_with_github",
                                                              "Sign in with GitHub"};
constinit const LocalizedText LocalizedText::signInWithTwitter{"sign_in_with_twitter",
                                                               "Sign in with Twitter"};
constinit const LocalizedText LocalizedText::browserNotOpened{
    "browser_not_opened", "No browser could be opened for the sign-in."};
constinit const LocalizedText LocalizedText::codeInterpreter{"code_interpreter",
                                                             "Code Interpreter"};
constinit const LocalizedText LocalizedText::retrievalTool{"retrieval", "Retrieval"};
constinit const LocalizedText LocalizedText::addFiles{"add_files", "Add Files"};
constinit const LocalizedText LocalizedText::assistantEditorTitle{"assistant_editor_title",
                                                                  "Assistants"};
constinit const LocalizedText LocalizedText::cloudTab{"cloud_tab", "Cloud"};
constinit const LocalizedText LocalizedText::cloudIntro{
    "cloud_intro",
    "Assistants, their files and prompts follow you to every computer through a PostgreSQL "
    "database of your own."};
constinit const LocalizedText LocalizedText::cloudHost{"cloud_host", "Host"};
// The three examples stand for the three kinds of host a PostgreSQL client can take: a name, an
// address, and the folder that holds the server's local socket. The check behind cloudHostInvalid
// is worded for the same three.
constinit const LocalizedText LocalizedText::cloudHostPlaceholder{
    "cloud_host_placeholder", "db.example.org, 127.0.0.1 or a socket folder"};
constinit const LocalizedText LocalizedText::cloudPort{"cloud_port", "Port"};
constinit const LocalizedText LocalizedText::cloudDatabase{"cloud_database", "Database"};
constinit const LocalizedText LocalizedText::cloudUser{"cloud_user", "User"};
constinit const LocalizedText LocalizedText::cloudPassword{"cloud_password", "Password"};
constinit const LocalizedText LocalizedText::cloudStatus{"cloud_status", "Status"};
// Names just the three fields that must be filled in. An empty port or password is not covered by
// this message, so it should not be shown for those.
constinit const LocalizedText LocalizedText::cloudFieldsMissing{
    "cloud_fields_missing", "Host, database and user are all needed for cloud sync"};
constinit const LocalizedText LocalizedText::cloudHostInvalid{
    "cloud_host_invalid", "Enter one host name, address or socket folder"};
// Both ends are allowed: 1 and 65535 fit, 0 and 65536 do not. A port is a 16-bit number, which
// gives the upper end, 65535 being 2 to the 16th less 1.
constinit const LocalizedText LocalizedText::cloudPortInvalid{
    "cloud_port_invalid", "The port must be a number from 1 to 65535"};
// This concerns a single reply that is too heavy to format. webEngineMissing and webEngineAsRoot
// concern replies in general, because the part that renders them cannot be loaded or cannot run;
// those two name something the user can do about it.
constinit const LocalizedText LocalizedText::replyShownAsPlainText{
    "reply_shown_as_plain_text",
    "This reply is too large or complex to show formatted; it is shown as plain text."};
// The "call it up" texts are alternatives, one for each way the panel can be reached. This one and
// the next stop at "press" and need the keys after them, as in "To call it up, press Ctrl+Space";
// the other three are complete. Showing one of the open two when no keys are set would leave the
// sentence without an end.
constinit const LocalizedText LocalizedText::callUpByKeys{"call_up_by_keys",
                                                          "To call it up, press"};
constinit const LocalizedText LocalizedText::callUpByCornerOrKeys{
    "call_up_by_corner_or_keys", "To call it up, move the pointer into the hot corner or press"};
constinit const LocalizedText LocalizedText::callUpByCorner{
    "call_up_by_corner", "To call it up, move the pointer into the hot corner."};
constinit const LocalizedText LocalizedText::callUpByCommand{
    "call_up_by_command",
    "To call it up, bind a keyboard shortcut in the desktop's settings to the command: morlane "
    "--toggle-panel"};
constinit const LocalizedText LocalizedText::callUpByDesktopShortcut{
    "call_up_by_desktop_shortcut",
    "To call it up, use the shortcut your desktop keeps for Morlane (its keyboard shortcut "
    "settings show and change it), or bind one there to the command: morlane --toggle-panel"};
constinit const LocalizedText LocalizedText::webEngineMissing{
    "web_engine_missing",
    "Replies show as plain text: the part of Morlane that renders them could not be loaded. "
    "Reinstalling Morlane should bring it back."};
// Names three ways to the settings, one of them a command whose option has to match what the
// program accepts. They matter where there is no tray icon, since its menu cannot be used there.
constinit const LocalizedText LocalizedText::settingsWithoutTray{
    "settings_without_tray",
    "Settings open with Ctrl+, in the panel, the Settings action of its menu entry, or the "
    "command: morlane --settings"};
constinit const LocalizedText LocalizedText::webEngineAsRoot{
    "web_engine_as_root",
    "Replies show as plain text: the part of Morlane that renders them cannot run its sandbox "
    "for the root user. Run Morlane as your own user to see them formatted."};

// Gives the whole set of texts, those of HotKeyTexts included, for code that has to go through
// them, for example to compare keys with a translation table. Calling it looks nothing up: it
// returns pointers to the objects, and a caller picks value() or resolve() for the wording. The
// entries are addresses of objects defined above, so none is null.
std::span<const LocalizedText* const> LocalizedText::all() {
    // Static, because the returned span only points at the array and a local one would be gone on
    // return. Constexpr works since the addresses of static objects are known at compile time, so
    // there is no first-call set-up to guard between threads. The size is deduced from the
    // entries. The compiler does not notice a text that is defined but not listed, so add a new
    // one here by hand; the list follows the order of the definitions, which makes a gap easier to
    // spot.
    static constexpr std::array texts{
        &cancel,
        &delete_,
        &ok,
        &gotIt,
        &messageDeleteConfirm,
        &messageDeleteCanNotRollback,
        &requestTimeout,
        &networkUnreaceable,
        &notLoggedIn,
        &messagePlaceholderNil,
        &requestFail,
        &openaiSettingTips,
        &azureSettingTip,
        &notSetDeployName,
        &buildInServerNotSetUp,
        &buildInServerHostMissing,
        &buildInServerKeyMissing,
        &openaiKeyMissing,
        &azureNotSetUp,
        &azureKeyMissing,
        &azureResourceMissing,
        &replyEndedByError,
        &messageSaveFail,
        &stop,
        &regenerate,
        &me,
        &characterCount,
        &copyToClipboard,
        &deleteMessage,
        &history,
        &messagePlaceholder,
        &server,
        &feedback,
        &feedbackTooltip,
        &feedbackBody,
        &gptvisionModelDesc,
        &downloadSuccessful,
        &webChatPageMissing,
        &webChatPageInsecure,
        &createPrompt,
        &openMorlane,
        &settings,
        &checkForUpdate,
        &quit,
        &general,
        &launch,
        &launchAtLogin,
        &font,
        &hotCorner,
        &hotCornerTips,
        &none,
        &topLeft,
        &topRight,
        &bottomLeft,
        &bottomRight,
        &newTab,
        &nextTab,
        &previousTab,
        &apiKey,
        &fillInApiKey,
        &shortcutKeys,
        &recordShortcut,
        &next,
        &done,
        &goSetting,
        &save,
        &saveSuccess,
        &settingFail,
        &getApiKey,
        &openAiKeyIsEmpty,
        &fillInTheResourceName,
        &fillInTheApiVersion,
        &fillInDeployName,
        &tabIcon,
        &name,
        &prompt,
        &systemPromptPlaceholder,
        &alreadyExist,
        &chat,
        &assistantApi,
        &chatDesc,
        &assistantDesc,
        &add,
        &update,
        &successfulOperation,
        &selectIcon,
        &invalidateUrl,
        &nameShouldNotEmpty,
        &promptShouldNotEmpty,
        &chatDiffAssistantWarn,
        &customUpload,
        &iconUploadPrompt,
        &uploadSuccess,
        &uploadFail,
        &imageLessThan300,
        &urlNotImage,
        &iconTypeUnsupported,
        &iconFileTooLarge,
        &assistantNoLongerExists,
        &downloadFolderUnavailable,
        &downloadSaveFailed,
        &assistant,
        &assistantPrompt,
        &account,
        &email,
        &password,
        &signUp,
        &signIn,
        &signOut,
        &signInSuceesfully,
        &signUpSuccessEmail,
        &alertSuppression,
        &keychainReadFailed,
        &keychainWriteFailed,
        &backEnd,
        &model,
        &buildInServer,
        &noTrayHint,
        &updatesComeWithPackage,
        &updateAvailable,
        &upToDate,
        &updateCheckFailed,
        &updateFeedUnreadable,
        &updateFeedNotFetchable,
        &databaseOpenFailed,
        &databaseNotices,
        &hostedBackendNotConfigured,
        &hostedBackendInvalidAddress,
        &hostedBackendInvalidKey,
        &hostedBackendUnreadableAnswer,
        &hostedBackendSessionEnded,
        &hostedBackendSignOutNotReached,
        &hostedBackend,
        &hostedBackendAddress,
        &hostedBackendPublicKey,
        &buildInAIServer,
        &buildInServerHost,
        &buildInServerPublicKey,
        &buildInServerHostNeeded,
        &buildInServerKeyNeeded,
        &buildInServerInvalidHost,
        &buildInServerInvalidKey,
        &hostedBackendAddressMissing,
        &hostedBackendKeyMissing,
        &oauthCallbackNotPending,
        &oauthCallbackExpired,
        &oauthCallbackWithTokens,
        &oauthCallbackWithoutCode,
        &oauthCallbackFailed,
        &oauthRandomUnavailable,
        &generalSettings,
        &accountSettings,
        &launchAtLoginFailed,
        &openAi,
        &azure,
        &apiHost,
        &apiHostPlaceholder,
        &azureKey,
        &resourceName,
        &apiVersion,
        &deployNames,
        &hostSchemeRefused,
        &hostUserInfoRefused,
        &hostQueryRefused,
        &hostFragmentRefused,
        &hostPathRefused,
        &hostInvalid,
        &resourceNameInvalid,
        &secretServiceUnavailable,
        &hotKeyTaken,
        &hotKeyChangeWhere,
        &hotKeysUnavailable,
        &screenshotFailed,
        &attachFiles,
        &attachImage,
        &takeScreenshot,
        &messageMustBeASubfolderOfTheProject,
        &HotKeyTexts::recordingShortcut,
        &HotKeyTexts::clearShortcut,
        &HotKeyTexts::resetShortcut,
        &HotKeyTexts::shortcutHeldElsewhere,
        &HotKeyTexts::shortcutStillInUse,
        &HotKeyTexts::shortcutNotGrabbed,
        &HotKeyTexts::shortcutNeedsModifier,
        &HotKeyTexts::shortcutTaken,
        &HotKeyTexts::shortcutUnsupported,
        &HotKeyTexts::shortcutsByDesktop,
        &HotKeyTexts::shortcutsAskingDesktop,
        &HotKeyTexts::shortcutsUseCommand,
        &HotKeyTexts::triggerNotAssigned,
        &HotKeyTexts::hotCornerUnavailable,
        &buildInService,
        &notSignedIn,
        &signedInAs,
        &signedInWithoutEmail,
        &signingIn,
        &waitingForProviderSignIn,
        &signInWithGoogle,
        &signInWithGithub,
        &signInWithTwitter,
        &browserNotOpened,
        &codeInterpreter,
        &retrievalTool,
        &addFiles,
        &assistantEditorTitle,
        &cloudTab,
        &cloudIntro,
        &cloudHost,
        &cloudHostPlaceholder,
        &cloudPort,
        &cloudDatabase,
        &cloudUser,
        &cloudPassword,
        &cloudStatus,
        &cloudFieldsMissing,
        &cloudHostInvalid,
        &cloudPortInvalid,
        &replyShownAsPlainText,
        &callUpByKeys,
        &callUpByCornerOrKeys,
        &callUpByCorner,
        &callUpByCommand,
        &callUpByDesktopShortcut,
        &webEngineMissing,
        &settingsWithoutTray,
        &webEngineAsRoot,
    };
    // The array converts to a span that carries its length, so callers need no end marker or
    // separate count. They cannot change the list through it, nor the texts it points to.
    return texts;
}

}  // namespace morlane
