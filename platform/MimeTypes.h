#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace morlane {

// File-name extension → MIME type, read from a mime.types file (the system's
// /etc/mime.types). Extensions match regardless of letter case; png, jpg,
// jpeg and webp are always known, even without the file.
class MimeTypes {
public:
    explicit MimeTypes(const std::filesystem::path& mimeTypesFile);

    // The shared table of the system's /etc/mime.types, read once.
    static const MimeTypes& system();

    std::optional<std::string> forExtension(std::string_view extension) const;

private:
    std::unordered_map<std::string, std::string> byExtension_;
};

}  // namespace morlane
