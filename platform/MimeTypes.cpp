/*
 * Builds a table from extension to MIME type once, in the constructor, and then only looks things
 * up in it. Keys are stored in lower case and forExtension lowers its argument the same way, so
 * the two meet.
 */
#include "platform/MimeTypes.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace morlane {

namespace {

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

MimeTypes::MimeTypes(const std::filesystem::path& mimeTypesFile) {
    std::ifstream in(mimeTypesFile);
    std::string line;
    // A file that cannot be opened simply yields no lines. In "image/jpeg jpeg jpg" the first word
    // is the type and the rest are its extensions; an extension listed twice keeps its first type.
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#') continue;
        std::istringstream words(line);
        std::string type;
        std::string extension;
        if (!(words >> type)) continue;
        while (words >> extension) byExtension_.try_emplace(lowercased(extension), type);
    }
    // The image kinds chat messages may carry are known even on a machine
    // without a mime.types file.
    byExtension_.insert_or_assign("png", "image/png");
    // Assigning, rather than inserting if absent, lets these entries win over the file's.
    byExtension_.insert_or_assign("jpg", "image/jpeg");
    byExtension_.insert_or_assign("jpeg", "image/jpeg");
    byExtension_.insert_or_assign("webp", "image/webp");
}

const MimeTypes& MimeTypes::system() {
    static const MimeTypes table("/etc/mime.types");
    return table;
}

std::optional<std::string> MimeTypes::forExtension(std::string_view extension) const {
    if (extension.empty()) return std::nullopt;
    const auto it = byExtension_.find(lowercased(extension));
    if (it == byExtension_.end()) return std::nullopt;
    return it->second;
}

}  // namespace morlane
