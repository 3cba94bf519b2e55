/*
 * Finds the folder that holds the rank files and turns an encoding or model name into a shared
 * Encoding. A model name is first mapped to an encoding name, then takes the same path: look up
 * the spec, then the map of loaded encodings, and read the rank file only if neither ends the
 * search.
 */
#include "tokenizer/Tokenizer.h"

#include <system_error>

#include "tokenizer/EncodingCatalog.h"
#include "tokenizer/RankFile.h"

namespace morlane {

Tokenizer::Tokenizer(std::filesystem::path dataFolder) : dataFolder_(std::move(dataFolder)) {}

std::vector<std::filesystem::path> Tokenizer::dataFolderCandidates() {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Two steps up from the binary: /opt/x/bin/app gives /opt/x/share/morlane/tokenizer. If
        // the link cannot be read, this candidate is left out.
        folders.push_back(executable.parent_path().parent_path() / "share" / "morlane" /
                          "tokenizer");
    }
#ifdef MORLANE_TOKENIZER_INSTALL_DATA
    folders.emplace_back(MORLANE_TOKENIZER_INSTALL_DATA);
#endif
#ifdef MORLANE_TOKENIZER_BUILD_DATA
    folders.emplace_back(MORLANE_TOKENIZER_BUILD_DATA);
#endif
    return folders;
}

std::filesystem::path Tokenizer::defaultDataFolder() {
    auto folders = dataFolderCandidates();
    for (const auto& folder : folders) {
        std::error_code error;
        // This one file stands for the whole set. With the error argument, a folder that cannot be
        // examined counts as not holding it instead of throwing.
        if (std::filesystem::is_regular_file(folder / "cl100k_base.tiktoken", error)) return folder;
    }
    // None holds the files: loading will report the first place it looked.
    return folders.empty() ? std::filesystem::path{} : folders.front();
}

std::shared_ptr<const Encoding> Tokenizer::encoding(std::string_view name) {
    const EncodingSpec* spec = findEncodingSpec(name);
    if (!spec) return nullptr;

    // One load per encoding even when several threads ask at once; the lock
    // is held only while loading and for the look-up.
    std::lock_guard lock(mutex_);
    if (auto found = loaded_.find(name); found != loaded_.end()) return found->second;
    // If this throws, nothing has been stored, so the next call for the name tries the load again.
    RankTable ranks = loadRankFile(dataFolder_ / spec->rankFile, spec->rankFileSha256);
    auto encoding = std::make_shared<const Encoding>(
        std::string(spec->name), std::move(ranks), std::string(spec->pattern),
        std::string(spec->plainPattern), spec->specials);
    loaded_.emplace(std::string(name), encoding);
    return encoding;
}

std::shared_ptr<const Encoding> Tokenizer::encodingForModel(std::string_view model) {
    auto name = encodingNameForModel(model);
    return name ? encoding(*name) : nullptr;
}

}  // namespace morlane
