/*
 * Checks the texts the user reads, from their keys and English defaults to the tables that
 * translate them. A text looks its key up in a bundle. The bundle settles on one localisation,
 * chosen from a list of preferred languages and the folders it holds, and reads that
 * localisation's table. A key without a translation falls back to its English default, or to the
 * key itself when that default is empty. The tests build their folders in a temporary directory
 * and set the locale variables themselves, and the last ones feed the table parser directly with
 * good and broken input.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/LocalizedText.h"
#include "foundation/StringsTable.h"
#include "foundation/TextBundle.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

using test::ScopedEnv;
using test::TempDir;

// One row of the table below. The order of the rows matters as well as their content, because the
// test compares them by position with `LocalizedText::all()`. A new text therefore needs its row
// at the same place here.
struct KeyText {
    // The views point at string literals, which live as long as the program, so the rows own no
    // text.
    std::string_view key;
    std::string_view english;
};

// Every key of the table "Localizable" with its English text, blanks and
// misspellings included.
const std::vector<KeyText> expectedTexts = {
    {"cancel", "Cancel"},
    {"delete", "Delete"},
    {"ok", "OK"},
    {"got_it", "Got it"},
    {"message_delete_confirm", "Are you sure you want to delete?"},
    {"message_delete_can_not_rollback", "Cannot be restored after deletion"},
    {"request_timeout", "Request timed out"},
    {"network_unreaceable", "No network connection"},
    {"not_logged_in", "Login required"},
    {"message_placeholder_nil", "Message placeholder is empty"},
    {"request_fail", "Request failed"},
    {"openai_setting_tips", "Please make sure to set the OpenAI API Key"},
    {"azure_setting_tip", "Make sure to set the Azure API Key"},
    {"not_set_deploy_name",
     "The currently selected model does not have a corresponding deploy name set"},
    {"built_in_server_not_set_up",
     "The built-in AI server is not set up: its server host and public key are missing."},
    {"built_in_server_host_missing",
     "The built-in AI server is not set up: its server host is missing."},
    {"built_in_server_key_missing",
     "The built-in AI server is not set up: its server public key is missing."},
    {"openai_key_missing", "OpenAI is not set up: its API key is missing."},
    {"azure_not_set_up", "Azure OpenAI is not set up: its API key and resource name are missing."},
    {"azure_key_missing", "Azure OpenAI is not set up: its API key is missing."},
    {"azure_resource_missing", "Azure OpenAI is not set up: its resource name is missing."},
    {"reply_ended_by_error", "This reply was cut short by an error."},
    {"message_save_fail", "The message could not be saved"},
    {"stop", "Stop"},
    {"regenerate", "Regenerate"},
    {"me", "Me"},
    {"character_count", "Character"},
    {"copy_to_clipboard", "copy to clipboard"},
    {"delete_message", "delete message"},
    {"history", "History"},
    {"message_placeholder", "[Enter] Send, [Shift+Enter] New Line"},
    {"server", "Server"},
    {"feedback", "Feedback"},
    {"feedback_tooltip", "Any suggestions for improvement will be greatly appreciated"},
    {"feedback_body",
     "Thank you for using our products/services and taking the time to send us feedback. Your "
     "opinion is very important to us."},
    {"gptvision_model_desc", "Please switch the model to GPT4-1106 Preview first"},
    {"download_successful", "Download successful"},
    {"web_chat_page_missing", "No web chat page is set (setting com.veldarine.gpt.webChatPage)"},
    {"web_chat_page_insecure",
     "The web chat page must be an https address, or an http address on this computer"},
    {"create_prompt", "New"},
    {"open_morlane", "Open Morlane"},
    {"settings", "Settings"},
    {"check_for_update", "Check for updates"},
    {"quit", "Quit"},
    {"general", "General"},
    {"launch", "Launch:"},
    {"launch_at_login", "Launch at Login"},
    {"font", "Font Size"},
    {"hot_corner", "Hot Corner"},
    {"hot_corner_tips", "When the mouse moves to this position, the Morlane window will open"},
    {"none", "None"},
    {"top_left", "Top left"},
    {"top_right", "Top right"},
    {"bottom_left", "Bottom left"},
    {"bottom_right", "Bottom right"},
    {"new_tab", "New Tab"},
    {"next_tab", "Next Tab"},
    {"previous_tab", "Previous Tab"},
    {"api_key", "API key"},
    {"fill_in_api_key",
     "Please fill in your own API Key, you can find it at "
     "https://platform.openai.com/account/api-keys, if you do not have your own API Key, we "
     "support ChatGPT3.5 by default for you to use"},
    {"shortcut_keys", "Shortcut keys"},
    {"record_shortcut",
     "Record shortcut key (optional); the default shortcut key to display the Morlane dialogue "
     "window is option + space, you can modify it in the settings."},
    {"next", "Next"},
    {"done", "Done"},
    {"go_setting", "Go Settings"},
    {"save", "Save"},
    {"save_success", "Save succeeded"},
    {"setting_fail", "Setup failed"},
    {"get_api_key", "Get API Key:"},
    {"open_ai_key_is_empty", "Open AI key  cannot be empty"},
    {"fill_in_the_resource_name", "Please fill in Resource Name"},
    {"fill_in_the_api_version", "Please fill in API Version"},
    {"fill_in_deploy_name", "Please fill in at least one deploy name"},
    {"tab_icon", "Tab Icon"},
    {"name", "Name"},
    {"prompt", "Prompt"},
    {"system_prompt_placeholder",
     "Example:I want you to act as an English translator, spelling corrector and improver. I will "
     "speak to you in any language and you will detect the language, translate it and answer in "
     "the corrected and improved version of my text, in English."},
    {"already_exist", "Add or Edit"},
    {"chat", "Chat"},
    {"assistant_api", "Assistant API"},
    {"chat_desc",
     "A pure text chat model with seamless data transfer, ensuring rapid response times. In "
     "addition to text processing, the GPT4-V can also be configured to analyze and identify "
     "images."},
    {"assistant_desc",
     "Assistants API: Code Interpreter, Retrieval, and Function calling.File upload, answer based "
     "on uploaded documents and other functions.Non-streaming data transfer leads to slower "
     "response times. \n Currently Build-In API Key does not support this feature."},
    {"add", "Add"},
    {"update", "Update"},
    {"successful_operation", "Operation succeeded"},
    {"select_icon", "Please select an icon"},
    {"invalidate_url", "Invalid URL address"},
    {"name_should_not_empty", "Name cannot be empty"},
    {"prompt_should_not_empty", "Prompt cannot be empty"},
    {"chat_diff_assistant_warn", "Chat cannot be changed to Assistant, and vice versa."},
    {"custom_upload", "Upload"},
    {"icon_upload_prompt",
     "File name or used for future icon search, please use appropriate file name when uploading, "
     "resolution is minimum 36x36 maximum 300x300"},
    {"upload_success", "Upload succeeded"},
    {"upload_fail", "Upload failed"},
    {"image_less_than_300", "The image size should be less than 300"},
    {"url_not_image", "The image was not found at this address"},
    {"icon_type_unsupported", "An icon can be a PNG, JPEG, GIF or WebP picture"},
    {"icon_file_too_large", "The image file should be at most 1 MB"},
    {"assistant_no_longer_exists", "This assistant no longer exists"},
    {"download_folder_unavailable", "The Downloads folder cannot be used:"},
    {"download_save_failed", "The file could not be saved:"},
    {"assistant", "Assistant"},
    {"assistant_prompt",
     "You are ChatGPT, a large language model trained by OpenAI, based on the GPT-3.5 "
     "architecture. "},
    {"account", "Account"},
    {"email", "email"},
    {"password", "password"},
    {"sign_up", "Sign up"},
    {"sign_in", "Sign in"},
    {"sign_out", "Sign out"},
    {"sign_in_suceesfully", "Sign in suceesfully"},
    {"sign_up_success_email", "Registration is successful, please complete email verification"},
    {"alert_suppression", "Do not show this message again"},
    {"keychain_read_failed", "Saved keys could not be read from the keychain:"},
    {"keychain_write_failed", "A key could not be saved in the keychain:"},
    {"back_end", "Back end"},
    {"model", "Model"},
    {"build_in_server", "Built-in server"},
    {"no_tray_hint", "Morlane runs without a tray icon here"},
    {"updates_come_with_package",
     "Updates of Morlane come with its package: your system's software updates install them."},
    {"update_available", "A newer version of Morlane is available:"},
    {"up_to_date", "Morlane is up to date."},
    {"update_check_failed", "The check for updates failed:"},
    {"update_feed_unreadable", "the update feed did not name a version and a web link."},
    {"update_feed_not_fetchable", "the update feed's address must be an https address."},
    {"database_open_failed", "Morlane cannot open its database and has to quit."},
    {"database_notices", "About your stored conversations"},
    {"hosted_backend_not_configured",
     "The hosted backend is not configured: set its address and public key in the settings."},
    {"hosted_backend_invalid_address",
     "The hosted backend's address must start with https:// (http:// only for this computer)."},
    {"hosted_backend_invalid_key",
     "The hosted backend's public key holds characters that cannot be sent."},
    {"hosted_backend_unreadable_answer",
     "The hosted backend sent an answer this app cannot read. HTTP status:"},
    {"hosted_backend_session_ended", "Your session has ended. Please sign in again."},
    {"hosted_backend_sign_out_not_reached",
     "You are signed out on this computer, but the server could not be reached."},
    {"hosted_backend", "Hosted backend (accounts and sync)"},
    {"hosted_backend_address", "Backend address"},
    {"hosted_backend_public_key", "Backend public key"},
    {"built_in_ai_server", "Built-in AI server (replies)"},
    {"built_in_server_host", "Server host"},
    {"built_in_server_public_key", "Server public key"},
    {"built_in_server_host_needed", "Please fill in the built-in AI server's host"},
    {"built_in_server_key_needed", "Please fill in the built-in AI server's public key"},
    {"built_in_server_invalid_host",
     "The built-in AI server's host must be a host name, with a port if needed, without "
     "https:// or a path."},
    {"built_in_server_invalid_key",
     "The built-in AI server's public key must be an RSA public key in PEM form."},
    {"hosted_backend_address_missing", "Please fill in the hosted backend's address"},
    {"hosted_backend_key_missing", "Please fill in the hosted backend's public key"},
    {"oauth_callback_not_pending",
     "This sign-in was not started here or has already been used. Please sign in again."},
    {"oauth_callback_expired", "This sign-in has expired. Please sign in again."},
    {"oauth_callback_with_tokens",
     "This sign-in answer carries tokens instead of a code and was refused."},
    {"oauth_callback_without_code", "The sign-in answer holds no code. Please sign in again."},
    {"oauth_callback_failed", "The sign-in was not completed."},
    {"oauth_random_unavailable",
     "The sign-in could not be started: the system's random number generator failed."},
    {"general_settings", "General settings"},
    {"account_settings", "Account settings"},
    {"launch_at_login_failed", "Launch at login could not be changed:"},
    {"open_ai", "OpenAI"},
    {"azure", "Azure"},
    {"api_host", "API Host"},
    {"api_host_placeholder", "api.openai.com, or http://127.0.0.1:8080/v1"},
    {"azure_key", "Key"},
    {"resource_name", "Resource Name"},
    {"api_version", "API Version"},
    {"deploy_names", "Deployments"},
    {"host_scheme_refused",
     "The API host must be a host name, or an address starting with http:// or https://"},
    {"host_user_info_refused", "The API host cannot hold a user name or password"},
    {"host_query_refused", "The API host cannot hold a query (the part after \"?\")"},
    {"host_fragment_refused", "The API host cannot hold a fragment (the part after \"#\")"},
    {"host_path_refused", "A path needs the full address: start it with http:// or https://"},
    {"host_invalid", "The API host is not a valid address:"},
    {"resource_name_invalid",
     "The resource name must be one label of a host name: letters, digits and inner hyphens, at "
     "most 63"},
    {"secret_service_unavailable",
     "Keys are kept in the desktop keyring, which cannot be reached. Start a Secret Service "
     "provider (such as GNOME Keyring) in this session and unlock it, then save again. The keyring "
     "said:"},
    {"hot_key_taken", "Another program holds the hot key"},
    {"hot_key_change_where", "Choose other keys in Settings, General:"},
    {"hot_keys_unavailable", "Global hot keys are not available on this session"},
    {"screenshot_failed", "The screenshot was not taken:"},
    {"attach_files", "Attach files"},
    {"attach_image", "Attach an image"},
    {"take_screenshot", "Attach a screenshot"},
    {"message_must_be_a_subfolder_of_the_project", "Choose a file inside the project folder"},
    {"recording_shortcut", "Type the new keys"},
    {"clear_shortcut", "No keys for this"},
    {"reset_shortcut", "Back to the default keys"},
    {"shortcut_held_elsewhere", "Another program holds"},
    {"shortcut_still_in_use", "Still in use:"},
    {"shortcut_not_grabbed", "Another program holds these keys: choose others"},
    {"shortcut_needs_modifier", "A hot key needs Ctrl, Alt or Super"},
    {"shortcut_taken", "These keys already belong to"},
    {"shortcut_unsupported", "These keys cannot be a hot key"},
    {"shortcuts_by_desktop",
     "Your desktop assigns these keys: change them in its keyboard shortcut settings."},
    {"shortcuts_asking_desktop", "Asking the desktop for the hot keys…"},
    {"shortcuts_use_command",
     "No hot key can be registered on this session. To call Morlane up, bind a keyboard shortcut "
     "in the desktop's settings to the command: morlane --toggle-panel"},
    {"trigger_not_assigned", "Not assigned"},
    {"hot_corner_unavailable",
     "A Wayland desktop lets no program follow the pointer across the screen, so the hot corner "
     "cannot work in this session."},
    {"build_in_service", "Built-in service"},
    {"not_signed_in", "Not signed in"},
    {"signed_in_as", "Signed in as"},
    {"signed_in_without_email", "Signed in (this account has no e-mail address)"},
    {"signing_in", "Signing in…"},
    {"waiting_for_provider_sign_in", "Finish signing in in your browser."},
    {"sign_in_with_google", "Sign in with Google"},
    {"sign_in_with_github", "Sign in with GitHub"},
    {"sign_in_with_twitter", "Sign in with Twitter"},
    {"browser_not_opened", "No browser could be opened for the sign-in."},
    {"code_interpreter", "Code Interpreter"},
    {"retrieval", "Retrieval"},
    {"add_files", "Add Files"},
    {"assistant_editor_title", "Assistants"},
    {"cloud_tab", "Cloud"},
    {"cloud_intro",
     "Assistants, their files and prompts follow you to every computer through a PostgreSQL "
     "database of your own."},
    {"cloud_host", "Host"},
    {"cloud_host_placeholder", "db.example.org, 127.0.0.1 or a socket folder"},
    {"cloud_port", "Port"},
    {"cloud_database", "Database"},
    {"cloud_user", "User"},
    {"cloud_password", "Password"},
    {"cloud_status", "Status"},
    {"cloud_fields_missing", "Host, database and user are all needed for cloud sync"},
    {"cloud_host_invalid", "Enter one host name, address or socket folder"},
    {"cloud_port_invalid", "The port must be a number from 1 to 65535"},
    {"reply_shown_as_plain_text",
     "This reply is too large or complex to show formatted; it is shown as plain text."},
    {"call_up_by_keys", "To call it up, press"},
    {"call_up_by_corner_or_keys", "To call it up, move the pointer into the hot corner or press"},
    {"call_up_by_corner", "To call it up, move the pointer into the hot corner."},
    {"call_up_by_command",
     "To call it up, bind a keyboard shortcut in the desktop's settings to the command: morlane "
     "--toggle-panel"},
    {"call_up_by_desktop_shortcut",
     "To call it up, use the shortcut your desktop keeps for Morlane (its keyboard shortcut "
     "settings show and change it), or bind one there to the command: morlane --toggle-panel"},
    {"web_engine_missing",
     "Replies show as plain text: the part of Morlane that renders them could not be loaded. "
     "Reinstalling Morlane should bring it back."},
    {"settings_without_tray",
     "Settings open with Ctrl+, in the panel, the Settings action of its menu entry, or the "
     "command: morlane --settings"},
    {"web_engine_as_root",
     "Replies show as plain text: the part of Morlane that renders them cannot run its sandbox "
     "for the root user. Run Morlane as your own user to see them formatted."},
};

TEST(LocalizedText, EveryKeyHasItsEnglishText) {
    const auto texts = LocalizedText::all();
    // Has to stop the test when the counts differ, because the loop uses one index for both lists
    // and would otherwise read past the end of the shorter table.
    ASSERT_EQ(texts.size(), expectedTexts.size());
    std::set<std::string_view> keys;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Adds the expected key to each failure message in this round. After an insertion in the
        // middle, the first key reported is the place where the two lists part.
        SCOPED_TRACE(expectedTexts[i].key);
        EXPECT_EQ(texts[i]->key(), expectedTexts[i].key);
        EXPECT_EQ(texts[i]->englishDefault(), expectedTexts[i].english);
        // `insert` reports in `second` whether the key was new, so a key used twice fails here
        // even if both lists hold it at the same positions.
        EXPECT_TRUE(keys.insert(texts[i]->key()).second) << "duplicate key";
    }
}

TEST(LocalizedText, WithoutAnyTableEveryTextIsItsEnglishDefault) {
    // The test program has no "resources" folder beside it.
    ASSERT_EQ(TextBundle::main().localization(), "");
    // With no localisation chosen, the lookup ends at the English default for each text. Running
    // this test beside a "resources" folder would change what `value` returns, which is why the
    // empty localisation is asserted first.
    for (const auto* text : LocalizedText::all()) {
        EXPECT_EQ(text->value(), text->englishDefault()) << text->key();
    }
    EXPECT_EQ(LocalizedText::email.value(), "email");
    // A text also converts to a reference to a string, so it can be passed where a `const
    // std::string&` is wanted without calling `value`.
    EXPECT_EQ(static_cast<const std::string&>(LocalizedText::password), "password");
}

TEST(LocalizedText, FirstReadFromTwoThreadsComputesOneValue) {
    // A text of its own that no other test reads, so the first read really happens in the two
    // threads. Taking one from `LocalizedText::all()` would not do: an earlier test may already
    // have read it.
    static const LocalizedText text{"never_read_before", "Fresh"};
    // Keeps addresses and not copies. Equal addresses prove that both threads got the same stored
    // string, where equal contents could also come from two separate computations. Each thread
    // writes its own slot, and the slots are read only after both joins.
    const std::string* seen[2] = {};
    std::thread a([&] { seen[0] = &text.value(); });
    std::thread b([&] { seen[1] = &text.value(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(*seen[0], "Fresh");
}

// A resources folder with the given translations, each a table's text.
class Resources {
public:
    // Writes the table to the place the bundle looks in: "de" becomes
    // "de.lproj/Localizable.strings" inside the temporary folder. The tests add their translations
    // first and ask for a bundle afterwards.
    void add(const std::string& localization, std::string_view strings) {
        folder.write(localization + ".lproj/Localizable.strings", strings);
    }
    // Makes a localisation that exists but has no table. That is enough for the bundle to choose
    // it, so the tests for the choice of language need no entries.
    void addEmptyFolder(const std::string& localization) {
        std::filesystem::create_directories(folder / (localization + ".lproj"));
    }
    // `languages` is in order of preference, the most wanted first. It is passed in directly, so
    // the locale variables of the machine have no say in these tests.
    TextBundle bundle(std::vector<std::string> languages) const {
        return TextBundle(folder.path(), std::move(languages));
    }

    TempDir folder;
};

TEST(TextBundle, ChoosesTheFirstPreferredLanguageThatItHolds) {
    struct Case {
        std::vector<std::string> preferred;
        // The names of the folders to create, without ".lproj". Their spelling counts, since the
        // chosen name is expected back exactly as the folder has it.
        std::vector<std::string> held;
        std::string chosen;  // "" for the built-in English
    };
    // A regional preference takes its own region first and then the bare language: "pt_BR" picks
    // "pt-BR" over "pt", and "de_DE" settles for "de". Underscore and hyphen count as equal, but
    // the answer keeps the folder's spelling. Another region is no substitute, so "pt_PT" does not
    // take "pt-BR". The search ends at the first language that can be served: with "en_GB" before
    // "de" the built-in English wins, although a German folder exists.
    const std::vector<Case> cases = {
        {{"fr", "de"}, {"de"}, "de"},
        {{"de_DE"}, {"de"}, "de"},
        {{"pt_BR"}, {"pt-BR", "pt"}, "pt-BR"},
        {{"pt-BR"}, {"pt_BR"}, "pt_BR"},
        {{"pt_PT"}, {"pt-BR"}, ""},
        // English is always held, table or not.
        {{"en_GB", "de"}, {"de"}, ""},
        {{"en"}, {"en", "de"}, "en"},
        {{"ja"}, {"de"}, ""},
        {{}, {"de"}, ""},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that translations held for one case cannot be chosen in
        // the next.
        Resources resources;
        for (const auto& held : c.held) resources.addEmptyFolder(held);
        EXPECT_EQ(resources.bundle(c.preferred).localization(), c.chosen)
            << "first preference: " << (c.preferred.empty() ? "none" : c.preferred.front());
    }
}

TEST(TextBundle, MissingKeysFallBackToEnglishWhileOthersAreTranslated) {
    Resources resources;
    // The table has both kinds of comment. The key "delete" is named only inside one, which must
    // not count as an entry, so its lookup below still gives the English text.
    resources.add("de", R"(
/* Shared buttons */
"cancel" = "Abbrechen";
"ok" = "OK";
// "delete" is not translated yet
)");
    const auto bundle = resources.bundle({"de_DE"});
    // `resolve` looks the text up in the bundle it is given. Its result follows that bundle and
    // not the main one, which has no localisation in this program.
    EXPECT_EQ(LocalizedText::cancel.resolve(bundle), "Abbrechen");
    EXPECT_EQ(LocalizedText::delete_.resolve(bundle), "Delete");
    // The same fallback one level lower: the bundle returns the default passed by the caller when
    // the table lacks the key.
    EXPECT_EQ(bundle.localizedString("request_timeout", "Request timed out", "Localizable"),
              "Request timed out");
    // Another table of the same localisation does not exist.
    EXPECT_EQ(bundle.localizedString("cancel", "Cancel", "Other"), "Cancel");
}

TEST(TextBundle, ALocalisationWithoutTheTableShowsEnglish) {
    Resources resources;
    resources.addEmptyFolder("fr");
    const auto bundle = resources.bundle({"fr"});
    ASSERT_EQ(bundle.localization(), "fr");
    // The bundle has settled on French, yet a missing table is no error. It acts like a table
    // without entries, and each text comes back in English.
    for (const auto* text : LocalizedText::all()) {
        EXPECT_EQ(text->resolve(bundle), text->englishDefault()) << text->key();
    }
}

TEST(TextBundle, AKeyWithoutDefaultShowsItselfWhenMissing) {
    Resources resources;
    resources.add("de", R"("message_subfolder_suggestion" = "Wählen Sie einen Unterordner";)");
    const auto bundle = resources.bundle({"de"});
    // An empty default does not get in the way of a translation; it matters only when the key is
    // not found.
    EXPECT_EQ(bundle.localizedString("message_subfolder_suggestion", "", "Localizable"),
              "Wählen Sie einen Unterordner");
    // With nothing to fall back on, the key itself is returned, so the caller gets a readable text
    // and not an empty one.
    EXPECT_EQ(
        bundle.localizedString("message_must_be_a_subfolder_of_the_project", "", "Localizable"),
        "message_must_be_a_subfolder_of_the_project");
    // A toast title that is not a key shows as it is.
    EXPECT_EQ(bundle.localizedString("Saved 3 files", "", "Localizable"), "Saved 3 files");
}

TEST(TextBundle, PercentSignsAreShownAsWritten) {
    Resources resources;
    // The raw string spans two lines, so this table holds two entries.
    resources.add("de", R"("save_success" = "100%% gespeichert";
"upload_fail" = "%d %s %@ %n";)");
    const auto bundle = resources.bundle({"de"});
    // Texts are not treated as format strings. Both percent signs of "100%%" survive, and "%d" or
    // "%n" in a translation is shown as plain characters and asks for no argument.
    EXPECT_EQ(LocalizedText::saveSuccess.resolve(bundle), "100%% gespeichert");
    EXPECT_EQ(LocalizedText::uploadFail.resolve(bundle), "%d %s %@ %n");
}

TEST(TextBundle, PreferredLanguagesComeFromTheLocaleVariables) {
    // The four variables that take part, in the order in which they are set below. An empty string
    // has the same effect as a variable that is not set.
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::vector<std::string> expected;
    };
    // The locale is the first filled one of `LC_ALL`, `LC_MESSAGES` and `LANG`, cut at the
    // encoding or modifier: "sr_RS.UTF-8@latin" gives "sr_RS". The entries of `LANGUAGE` go in
    // front of it. So "pt_BR:pt::en" with `LANG` set to "de_DE.UTF-8" gives pt_BR, pt, en and then
    // de_DE, and the gap between the two colons adds nothing.
    const std::vector<Case> cases = {
        {"", "", "", "", {}},
        {"", "", "", "de_DE.UTF-8", {"de_DE"}},
        {"", "", "", "sr_RS.UTF-8@latin", {"sr_RS"}},
        {"", "fr_FR.UTF-8", "it_IT.UTF-8", "de_DE.UTF-8", {"fr_FR"}},
        {"", "", "it_IT.UTF-8", "de_DE.UTF-8", {"it_IT"}},
        {"pt_BR:pt::en", "", "", "de_DE.UTF-8", {"pt_BR", "pt", "en", "de_DE"}},
        // The C locale switches translation off, whatever LANGUAGE says.
        {"de", "", "", "C.UTF-8", {}},
        {"de", "POSIX", "", "fr_FR", {}},
    };
    for (const auto& c : cases) {
        // All four are set in each round, even to an empty string. A value from the shell that
        // started the tests would otherwise slip into the result.
        ScopedEnv language("LANGUAGE", c.language);
        ScopedEnv lcAll("LC_ALL", c.lcAll);
        ScopedEnv lcMessages("LC_MESSAGES", c.lcMessages);
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(TextBundle::preferredLanguagesFromEnvironment(), c.expected)
            << c.language << " | " << c.lcAll << " | " << c.lcMessages << " | " << c.lang;
    }
}

TEST(StringsTable, ReadsEntriesCommentsAndEscapes) {
    // The text starts with the three bytes of a UTF-8 byte order mark, which must be skipped and
    // not read as the start of an entry. Blanks around the equals sign and the semicolon are
    // optional, and two entries may share a line.
    const auto table = StringsTable::parse(
        "\xEF\xBB\xBF/* header\n comment */\n"
        "\"a\" = \"plain\";\n"
        "// line comment\n"
        "\"b\"=\"quote \\\" backslash \\\\ line\\nfeed\\ttab\";\n"
        "  \"c\"   =   \"spaced\"  ;  \"d\" = \"\";\n"
        "\"a\" = \"later wins\";\n");
    EXPECT_FALSE(table.wasCutShort());
    // Five entries are written but four are kept, since "a" occurs twice. The second value
    // replaces the first without counting as an error, as `wasCutShort` shows.
    EXPECT_EQ(table.size(), 4u);
    EXPECT_EQ(*table.find("a"), "later wins");
    // The backslash pairs in the table have become the characters they stand for: a quote, a
    // backslash, a line feed and a tab.
    EXPECT_EQ(*table.find("b"), "quote \" backslash \\ line\nfeed\ttab");
    EXPECT_EQ(*table.find("c"), "spaced");
    // An empty value is still an entry. `find` returns a pointer to an empty string here and a
    // null pointer for the unknown key below, so a caller must test the pointer before reading
    // through it.
    EXPECT_EQ(*table.find("d"), "");
    EXPECT_EQ(table.find("e"), nullptr);
}

TEST(StringsTable, KeepsTheEntriesBeforeABadOne) {
    // Each text is paired with the number of entries that must survive. In the first one, "b" has
    // its value but "c" stands where the semicolon should be, so "b" is dropped, "c" is not
    // reached and only "a" remains. Parsing does not resume further on: in the last text the stray
    // word comes first, and the complete entry behind it is lost, which leaves 0.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {R"("a" = "1"; "b" = "2" "c" = "3";)", 1},    // missing semicolon
        {R"("a" = "1"; "b" "2";)", 1},                // missing equals sign
        {R"("a" = "1"; "b" = "unterminated;)", 1},    // open quote
        {R"("a" = "1"; "b" = "bad \q escape";)", 1},  // unknown escape
        {R"("a" = "1"; /* open comment)", 1},         // open comment
        {R"(junk "a" = "1";)", 0},
    };
    for (const auto& [text, kept] : cases) {
        const auto table = StringsTable::parse(text);
        // The flag tells a damaged table from a short one. With the open comment the entry "a" is
        // complete and kept, yet the table still reports that it was cut short.
        EXPECT_TRUE(table.wasCutShort()) << text;
        EXPECT_EQ(table.size(), kept) << text;
    }
}

}  // namespace
}  // namespace morlane
