/*
 * Chooses one translation folder at construction and then serves texts from it, reading each table
 * when it is first asked for. The environment's locale settings become an ordered list of
 * languages, and each is tried under several folder spellings. A lookup goes through the table
 * cache, which a mutex guards, and falls back to the caller's text or key. The chosen folder does
 * not change after construction, so it is read without the lock.
 */
#include "foundation/TextBundle.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/Console.h"
#include "platform/FileIO.h"

namespace morlane {

namespace {

std::string envValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// "de_DE.UTF-8@euro" -> "de_DE"
std::string languageOfLocale(std::string_view locale) {
    return std::string(locale.substr(0, locale.find_first_of(".@")));
}

// The folder names that may hold a language, most specific first.
std::vector<std::string> folderCandidates(const std::string& language) {
    // Only the first separator is swapped: "zh_Hans_CN" gives "zh_Hans_CN", "zh-Hans_CN" and "zh".
    // A plain "de" gives just itself.
    std::vector<std::string> out{language};
    const auto cut = language.find_first_of("_-");
    if (cut != std::string::npos) {
        std::string other = language;
        other[cut] = language[cut] == '_' ? '-' : '_';
        out.push_back(other);
        out.push_back(language.substr(0, cut));
    }
    return out;
}

bool isEnglish(const std::string& language) {
    // The separator is part of the test so that a longer code merely beginning with "en" does not
    // count as English.
    return language == "en" || language.starts_with("en_") || language.starts_with("en-");
}

std::filesystem::path executableFolder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

TextBundle::TextBundle(std::filesystem::path resourceFolder,
                       std::vector<std::string> preferredLanguages) {
    std::error_code error;
    for (const auto& language : preferredLanguages) {
        for (const auto& candidate : folderCandidates(language)) {
            const auto folder = resourceFolder / (candidate + ".lproj");
            // With the error argument, a folder that cannot be examined counts as absent instead
            // of throwing.
            if (std::filesystem::is_directory(folder, error)) {
                folder_ = folder;
                localization_ = candidate;
                return;
            }
        }
        // Checked after the candidates, so an English folder is used if there is one. Without it,
        // "en_US" before "de" ends the search here and German is not tried.
        if (isEnglish(language)) return;
    }
}

const TextBundle& TextBundle::main() {
    static const TextBundle bundle(executableFolder() / "resources",
                                   preferredLanguagesFromEnvironment());
    return bundle;
}

std::vector<std::string> TextBundle::preferredLanguagesFromEnvironment() {
    std::string locale = envValue("LC_ALL");
    if (locale.empty()) locale = envValue("LC_MESSAGES");
    if (locale.empty()) locale = envValue("LANG");
    const std::string language = languageOfLocale(locale);
    // The code set is already cut off, so "C.UTF-8" ends here as well, before LANGUAGE is looked
    // at.
    if (language.empty() || language == "C" || language == "POSIX") return {};

    std::vector<std::string> out;
    const std::string list = envValue("LANGUAGE");
    std::size_t start = 0;
    while (start <= list.size()) {
        // Without a further colon, find gives npos and min turns it into the list's end. For
        // "de:fr" the passes cover 0 to 2 and 3 to 5, then start becomes 6 and the loop ends.
        // Empty entries are dropped below.
        const auto end = std::min(list.find(':', start), list.size());
        auto entry = languageOfLocale(std::string_view(list).substr(start, end - start));
        if (!entry.empty()) out.push_back(std::move(entry));
        start = end + 1;
    }
    out.push_back(language);
    return out;
}

std::string TextBundle::localizedString(std::string_view key, std::string_view value,
                                        std::string_view table) const {
    if (const auto* strings = loadTable(table)) {
        if (const auto* text = strings->find(key)) return *text;
    }
    return std::string(value.empty() ? key : value);
}

const StringsTable* TextBundle::loadTable(std::string_view table) const {
    if (folder_.empty()) return nullptr;
    // Held through the file reading too, so a second thread asking for the same table waits and
    // then finds it cached.
    std::lock_guard lock(mutex_);
    auto it = tables_.find(table);
    if (it == tables_.end()) {
        // Stays empty when the file is missing or fails to read, and is cached even so: the disk
        // is not tried again and a warning is not repeated at each lookup.
        std::optional<StringsTable> loaded;
        const auto path = folder_ / (std::string(table) + ".strings");
        std::error_code error;
        if (std::filesystem::exists(path, error)) {
            try {
                loaded = StringsTable::parse(toString(readWholeFile(path)));
            } catch (const std::exception& e) {
                consoleLine("Translation unreadable: " + std::string(e.what()));
            }
            // A table cut short is still used, with the entries read before the break.
            if (loaded && loaded->wasCutShort())
                consoleLine("Translation cut short: " + path.string());
        }
        it = tables_.emplace(std::string(table), std::move(loaded)).first;
    }
    // Tables are never replaced once read, so the pointer stays valid.
    return it->second ? &*it->second : nullptr;
}

}  // namespace morlane
