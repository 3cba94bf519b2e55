#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace morlane {

// Records carry file locations as URL text: "file:///home/a/b.png" or, for
// convenience, a plain absolute path. These helpers read them.

// The text with every "%" and two hexadecimal digits replaced by the byte
// they stand for; a "%" without them is kept as it is.
std::string percentDecode(std::string_view text);

// The path part of a URL: after "scheme:" and its "//authority", before "?"
// or "#". Text without a scheme is taken as a path.
std::string_view urlPath(std::string_view url);

// Whether the text names a local file: a "file://" URL or an absolute path.
bool isFileUrl(std::string_view url);

// The local path of a file URL (percent-escapes decoded) or of a plain path.
std::filesystem::path pathFromFileUrl(std::string_view url);

// "file://" followed by the percent-encoded absolute path.
std::string fileUrlFromPath(const std::filesystem::path& path);

// The last path component of a URL's path, without query or fragment.
std::string lastPathComponent(std::string_view url);

// The extension of the last path component, without its dot; empty when none.
std::string pathExtension(std::string_view url);

// True when the text parses as a URL: non-empty, only characters a URL may
// hold (RFC 3986), and every "%" followed by two hexadecimal digits.
bool isWellFormedUrl(std::string_view text);

}  // namespace morlane
