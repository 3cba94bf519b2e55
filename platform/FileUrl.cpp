/*
 * Turns file URLs into local paths and back, and takes names and extensions out of URL text.
 * urlPath cuts the raw text before percentDecode runs on the result, so an escaped "?" or "#" in a
 * file name is not mistaken for the start of a query or fragment. lastPathComponent builds on
 * these two for text with a scheme, and pathExtension builds on lastPathComponent.
 */
#include "platform/FileUrl.h"

#include <cctype>

namespace morlane {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isUrlCharacter(unsigned char c) {
    if (std::isalnum(c)) return true;
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=%";
    return allowed.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

// Decodes in a single pass, so the output is not decoded again: "%2541" becomes "%41". An escape
// needs both digits inside the text; "%4" at the end is copied as it is.
std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string_view urlPath(std::string_view url) {
    const auto colon = url.find(':');
    const auto firstSlash = url.find('/');
    // A colon after the first slash belongs to the path, so "/a:b" has no scheme.
    if (colon != std::string_view::npos &&
        (firstSlash == std::string_view::npos || colon < firstSlash)) {
        url.remove_prefix(colon + 1);
        if (url.starts_with("//")) {
            url.remove_prefix(2);
            const auto slash = url.find('/');
            url = slash == std::string_view::npos ? std::string_view{} : url.substr(slash);
        }
    }
    const auto end = url.find_first_of("?#");
    return end == std::string_view::npos ? url : url.substr(0, end);
}

bool isFileUrl(std::string_view url) {
    return url.starts_with("file://") || url.starts_with('/');
}

std::filesystem::path pathFromFileUrl(std::string_view url) {
    if (url.starts_with("file:")) return std::filesystem::path(percentDecode(urlPath(url)));
    return std::filesystem::path(std::string(url));
}

std::string fileUrlFromPath(const std::filesystem::path& path) {
    static constexpr std::string_view keep = "-._~/!$&'()*+,;=:@";
    std::string out = "file://";
    // Unsigned, because isalnum must not get a negative value and c >> 4 is an index into digits:
    // byte 0xC3 becomes "%C3". A "%" is not in keep, so it turns into "%25" and decodes back to
    // itself.
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || keep.find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            static constexpr char digits[] = "0123456789ABCDEF";
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

std::string lastPathComponent(std::string_view url) {
    std::string path = url.starts_with("file:") || url.find("://") != std::string_view::npos
                           ? percentDecode(urlPath(url))
                           : std::string(url);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    // The root "/" is returned whole; what follows its slash would be an empty name.
    return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

std::string pathExtension(std::string_view url) {
    const std::string name = lastPathComponent(url);
    const auto dot = name.rfind('.');
    // ".profile" and "name." have no extension, while "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

bool isWellFormedUrl(std::string_view text) {
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!isUrlCharacter(c)) return false;
        if (c == '%' &&
            (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0))
            return false;
    }
    return true;
}

}  // namespace morlane
