#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tokenizer/Encoding.h"

namespace morlane {

// Hands out the published encodings, each loaded once from the rank files
// installed with the application and then shared. Nothing is fetched at run
// time: the files are produced when the application is built.
class Tokenizer {
public:
    explicit Tokenizer(std::filesystem::path dataFolder);

    // The installed rank files: beside the executable (<prefix>/bin →
    // <prefix>/share/morlane/tokenizer), then the configured install folder,
    // then the build tree. The first folder that holds the files wins.
    static std::filesystem::path defaultDataFolder();
    static std::vector<std::filesystem::path> dataFolderCandidates();

    // Null for a name that is not one of the published encodings; throws
    // TokenizerError when its file is missing, altered or malformed.
    std::shared_ptr<const Encoding> encoding(std::string_view name);

    // The encoding of a model identifier; null for an unknown model.
    std::shared_ptr<const Encoding> encodingForModel(std::string_view model);

    const std::filesystem::path& dataFolder() const { return dataFolder_; }

private:
    std::filesystem::path dataFolder_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Encoding>, std::less<>> loaded_;
};

}  // namespace morlane
