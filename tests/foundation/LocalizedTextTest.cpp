#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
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

// The program's own sources, read as text: the table's enumeration is only
// worth something if every text the program builds or looks up is in it.
class ProgramSources {
public:
    struct Found {
        std::string file;
        std::string key;
        std::string english;
    };

    ProgramSources() {
        const std::filesystem::path root = MORLANE_SOURCE_DIR;
        for (auto it = std::filesystem::recursive_directory_iterator(root);
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            const auto name = it->path().filename().string();
            if (it->is_directory() && skipped(name)) {
                it.disable_recursion_pending();
                continue;
            }
            const auto extension = it->path().extension();
            if (extension != ".h" && extension != ".cpp") continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            files_.emplace_back(std::filesystem::relative(it->path(), root).string(), text.str());
        }
    }

    // Every `LocalizedText name{"key", "English"}` (a member of the table or
    // a text of its own anywhere else).
    std::vector<Found> constructedTexts() const {
        return find("LocalizedText ", [](std::string_view rest, std::size_t& at) {
            skipSpace(rest, at);
            while (at < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[at])) ||
                                        rest[at] == '_' || rest[at] == ':'))
                ++at;
            skipSpace(rest, at);
            if (at >= rest.size() || (rest[at] != '{' && rest[at] != '(')) return false;
            ++at;
            return true;
        });
    }

    // Every lookup of a text by a written-out key, as the store does for the
    // default assistant: `localizedText("key", "English")`.
    std::vector<Found> keysLookedUpByName() const {
        return find("localizedText(", [](std::string_view, std::size_t&) { return true; });
    }

private:
    static bool skipped(const std::string& folder) {
        return folder.starts_with('.') || folder.starts_with("build") || folder == "tests" ||
               folder == "node_modules";
    }

    static void skipSpace(std::string_view text, std::size_t& at) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    }

    // One or more adjacent string literals, joined; nullopt where none
    // starts at `at`.
    static std::optional<std::string> literal(std::string_view text, std::size_t& at) {
        skipSpace(text, at);
        if (at >= text.size() || text[at] != '"') return std::nullopt;
        std::string joined;
        while (at < text.size() && text[at] == '"') {
            for (++at; at < text.size() && text[at] != '"'; ++at) {
                if (text[at] == '\\' && at + 1 < text.size()) {
                    ++at;
                    joined += text[at] == 'n' ? '\n' : text[at];
                } else {
                    joined += text[at];
                }
            }
            ++at;
            skipSpace(text, at);
        }
        return joined;
    }

    // The key and English text after each `marker` that `opens` accepts.
    template <class Opens>
    std::vector<Found> find(std::string_view marker, Opens opens) const {
        std::vector<Found> found;
        for (const auto& [file, text] : files_) {
            const std::string_view all = text;
            for (auto hit = all.find(marker); hit != std::string_view::npos;
                 hit = all.find(marker, hit + 1)) {
                std::size_t at = hit + marker.size();
                if (!opens(all, at)) continue;
                const auto key = literal(all, at);
                if (!key || at >= all.size() || all[at] != ',') continue;
                ++at;
                const auto english = literal(all, at);
                if (english) found.push_back({file, *key, *english});
            }
        }
        return found;
    }

    std::vector<std::pair<std::string, std::string>> files_;
};

// Read once for the tests that look at them.
const ProgramSources& programSources() {
    static const ProgramSources sources;
    return sources;
}

std::map<std::string_view, std::string_view> tableByKey() {
    std::map<std::string_view, std::string_view> table;
    for (const auto* text : LocalizedText::all())
        table.emplace(text->key(), text->englishDefault());
    return table;
}

TEST(LocalizedText, EveryKeyHasATextAndNoKeyIsListedTwice) {
    const auto texts = LocalizedText::all();
    ASSERT_FALSE(texts.empty());
    std::set<std::string_view> keys;
    std::set<const LocalizedText*> listed;
    for (const auto* text : texts) {
        ASSERT_NE(text, nullptr);
        SCOPED_TRACE(text->key());
        EXPECT_TRUE(listed.insert(text).second) << "listed twice";
        EXPECT_TRUE(keys.insert(text->key()).second) << "another text has the same key";
        EXPECT_FALSE(text->englishDefault().empty());
        // Keys are written lower case with underscores; a space or a capital
        // is a slip that no table's translation would ever match.
        EXPECT_FALSE(text->key().empty());
        EXPECT_TRUE(std::ranges::all_of(text->key(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        }));
    }
}

TEST(LocalizedText, EveryTextTheProgramBuildsIsInTheTable) {
    const auto& sources = programSources();
    const auto table = tableByKey();
    const auto built = sources.constructedTexts();
    // Each text is built once, and nothing in the table is built nowhere.
    EXPECT_EQ(built.size(), table.size());
    std::set<std::string> builtKeys;
    for (const auto& text : built) {
        SCOPED_TRACE(text.file + ": " + text.key);
        builtKeys.insert(text.key);
        const auto listed = table.find(text.key);
        if (listed == table.end()) {
            ADD_FAILURE() << "a text missing from LocalizedText::all()";
            continue;
        }
        EXPECT_EQ(listed->second, text.english);
    }
    EXPECT_EQ(builtKeys.size(), table.size());
}

TEST(LocalizedText, EveryKeyTheProgramLooksUpByNameIsInTheTable) {
    const auto& sources = programSources();
    const auto table = tableByKey();
    const auto lookedUp = sources.keysLookedUpByName();
    // The default assistant's name and prompt at least.
    EXPECT_GE(lookedUp.size(), 2u);
    for (const auto& text : lookedUp) {
        SCOPED_TRACE(text.file + ": " + text.key);
        const auto listed = table.find(text.key);
        if (listed == table.end()) {
            ADD_FAILURE() << "a key missing from LocalizedText::all()";
            continue;
        }
        // Otherwise the English shown would depend on the way it was read.
        EXPECT_EQ(listed->second, text.english);
    }
}

TEST(LocalizedText, KeysAndTextsKeepTheSpellingTheyWereGiven) {
    // The translations are keyed by these exact spellings, slips included.
    struct Given {
        const LocalizedText& text;
        std::string_view key;
        std::string_view english;
    };
    const Given given[] = {
        {LocalizedText::networkUnreaceable, "network_unreaceable", "No network connection"},
        {LocalizedText::signInSuceesfully, "sign_in_suceesfully", "Sign in suceesfully"},
        {LocalizedText::openAiKeyIsEmpty, "open_ai_key_is_empty", "Open AI key  cannot be empty"},
        {LocalizedText::delete_, "delete", "Delete"},
    };
    for (const auto& text : given) {
        EXPECT_EQ(text.text.key(), text.key);
        EXPECT_EQ(text.text.englishDefault(), text.english);
    }
}

TEST(LocalizedText, WithoutAnyTableEveryTextIsItsEnglishDefault) {
    // The test program has no "resources" folder beside it.
    ASSERT_EQ(TextBundle::main().localization(), "");
    for (const auto* text : LocalizedText::all()) {
        EXPECT_EQ(text->value(), text->englishDefault()) << text->key();
    }
    EXPECT_EQ(LocalizedText::email.value(), "email");
    EXPECT_EQ(static_cast<const std::string&>(LocalizedText::password), "password");
}

TEST(LocalizedText, FirstReadFromTwoThreadsComputesOneValue) {
    static const LocalizedText text{"never_read_before", "Fresh"};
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
    void add(const std::string& localization, std::string_view strings) {
        folder.write(localization + ".lproj/Localizable.strings", strings);
    }
    void addEmptyFolder(const std::string& localization) {
        std::filesystem::create_directories(folder / (localization + ".lproj"));
    }
    TextBundle bundle(std::vector<std::string> languages) const {
        return TextBundle(folder.path(), std::move(languages));
    }

    TempDir folder;
};

TEST(TextBundle, ChoosesTheFirstPreferredLanguageThatItHolds) {
    struct Case {
        std::vector<std::string> preferred;
        std::vector<std::string> held;
        std::string chosen;  // "" for the built-in English
    };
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
        Resources resources;
        for (const auto& held : c.held) resources.addEmptyFolder(held);
        EXPECT_EQ(resources.bundle(c.preferred).localization(), c.chosen)
            << "first preference: " << (c.preferred.empty() ? "none" : c.preferred.front());
    }
}

TEST(TextBundle, MissingKeysFallBackToEnglishWhileOthersAreTranslated) {
    Resources resources;
    resources.add("de", R"(
/* Shared buttons */
"cancel" = "Abbrechen";
"ok" = "OK";
// "delete" is not translated yet
)");
    const auto bundle = resources.bundle({"de_DE"});
    EXPECT_EQ(LocalizedText::cancel.resolve(bundle), "Abbrechen");
    EXPECT_EQ(LocalizedText::delete_.resolve(bundle), "Delete");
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
    for (const auto* text : LocalizedText::all()) {
        EXPECT_EQ(text->resolve(bundle), text->englishDefault()) << text->key();
    }
}

TEST(TextBundle, AKeyWithoutDefaultShowsItselfWhenMissing) {
    Resources resources;
    resources.add("de", R"("message_subfolder_suggestion" = "Wählen Sie einen Unterordner";)");
    const auto bundle = resources.bundle({"de"});
    EXPECT_EQ(bundle.localizedString("message_subfolder_suggestion", "", "Localizable"),
              "Wählen Sie einen Unterordner");
    EXPECT_EQ(
        bundle.localizedString("message_must_be_a_subfolder_of_the_project", "", "Localizable"),
        "message_must_be_a_subfolder_of_the_project");
    // A toast title that is not a key shows as it is.
    EXPECT_EQ(bundle.localizedString("Saved 3 files", "", "Localizable"), "Saved 3 files");
}

TEST(TextBundle, PercentSignsAreShownAsWritten) {
    Resources resources;
    resources.add("de", R"("save_success" = "100%% gespeichert";
"upload_fail" = "%d %s %@ %n";)");
    const auto bundle = resources.bundle({"de"});
    EXPECT_EQ(LocalizedText::saveSuccess.resolve(bundle), "100%% gespeichert");
    EXPECT_EQ(LocalizedText::uploadFail.resolve(bundle), "%d %s %@ %n");
}

TEST(TextBundle, PreferredLanguagesComeFromTheLocaleVariables) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::vector<std::string> expected;
    };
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
        ScopedEnv language("LANGUAGE", c.language);
        ScopedEnv lcAll("LC_ALL", c.lcAll);
        ScopedEnv lcMessages("LC_MESSAGES", c.lcMessages);
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(TextBundle::preferredLanguagesFromEnvironment(), c.expected)
            << c.language << " | " << c.lcAll << " | " << c.lcMessages << " | " << c.lang;
    }
}

TEST(StringsTable, ReadsEntriesCommentsAndEscapes) {
    const auto table = StringsTable::parse(
        "\xEF\xBB\xBF/* header\n comment */\n"
        "\"a\" = \"plain\";\n"
        "// line comment\n"
        "\"b\"=\"quote \\\" backslash \\\\ line\\nfeed\\ttab\";\n"
        "  \"c\"   =   \"spaced\"  ;  \"d\" = \"\";\n"
        "\"a\" = \"later wins\";\n");
    EXPECT_FALSE(table.wasCutShort());
    EXPECT_EQ(table.size(), 4u);
    EXPECT_EQ(*table.find("a"), "later wins");
    EXPECT_EQ(*table.find("b"), "quote \" backslash \\ line\nfeed\ttab");
    EXPECT_EQ(*table.find("c"), "spaced");
    EXPECT_EQ(*table.find("d"), "");
    EXPECT_EQ(table.find("e"), nullptr);
}

TEST(StringsTable, KeepsTheEntriesBeforeABadOne) {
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
        EXPECT_TRUE(table.wasCutShort()) << text;
        EXPECT_EQ(table.size(), kept) << text;
    }
}

}  // namespace
}  // namespace morlane
