#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/StringsTable.h"

namespace morlane {

// The program's translatable texts as resources: a folder holding one
// "<language>.lproj" folder per translation, each with its tables as
// "<table>.strings" files. English is built into the program, so a program
// without any such folder shows English; a translation is added by dropping
// its folder in, without touching code.
class TextBundle {
public:
    // The localisation is chosen here, once: the first preferred language
    // ("pt_BR", "pt-BR" or "pt") that has a folder, or English. English needs
    // no folder, so an English speaker who also reads German gets English.
    TextBundle(std::filesystem::path resourceFolder, std::vector<std::string> preferredLanguages);

    // The program's own bundle: the "resources" folder beside the executable,
    // the user's languages from the environment. Resolved on first use and
    // kept for the life of the process.
    static const TextBundle& main();

    // The user's languages in order of preference, as the locale variables
    // give them: LANGUAGE (a colon-separated list) first, unless the locale
    // is "C" or "POSIX", then the first of LC_ALL, LC_MESSAGES and LANG.
    // Code sets and modifiers are dropped ("de_DE.UTF-8@euro" is "de_DE").
    static std::vector<std::string> preferredLanguagesFromEnvironment();

    // The chosen localisation's folder name without ".lproj"; empty when the
    // built-in English is used.
    const std::string& localization() const { return localization_; }

    // The text of `key` in `table` of the chosen localisation; `value` when
    // the table or the key is missing, and the key itself when `value` is
    // empty too. Safe from any thread; each table is read once.
    std::string localizedString(std::string_view key, std::string_view value,
                                std::string_view table) const;

private:
    const StringsTable* loadTable(std::string_view table) const;

    std::filesystem::path folder_;  // of the chosen localisation; empty for English
    std::string localization_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::optional<StringsTable>, std::less<>> tables_;
};

}  // namespace morlane
