/*
 * Turns the text of a rank file into a RankTable, giving up at the first bad line. loadRankFile
 * reads the bytes, compares their SHA-256 with the expected one and only then hands them to
 * parseRankFile, which adds one token and rank per line. Unreadable, mismatched or malformed files
 * are reported as TokenizerError.
 */
#include "tokenizer/RankFile.h"

#include <openssl/sha.h>

#include <charconv>

#include "platform/Base64.h"
#include "platform/FileIO.h"
#include "tokenizer/TokenizerError.h"

namespace morlane {

namespace {

[[noreturn]] void malformed(const std::string& origin, std::size_t line, const char* why) {
    throw TokenizerError(TokenizerError::Code::malformedFile,
                         origin + ", line " + std::to_string(line) + ": " + why);
}

}  // namespace

// Lower-case digits matter, since loadRankFile compares hashes as plain strings; byte 0xAF gives
// "af".
std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * SHA256_DIGEST_LENGTH);
    for (unsigned char byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

RankTable parseRankFile(std::string_view text, const std::string& origin) {
    RankTable table;
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    // Upper bounds: one line more than there are line feeds, for a last line without one, and
    // three bytes for every four base64 characters.
    table.reserve(lines + 1, text.size() * 3 / 4);

    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Blank lines are skipped but still counted, so a reported line number matches the file.
        if (line.empty()) continue;

        std::size_t space = line.find(' ');
        if (space == std::string_view::npos) malformed(origin, lineNumber, "no rank");
        std::optional<Bytes> bytes = base64Decode(line.substr(0, space));
        if (!bytes || bytes->empty()) malformed(origin, lineNumber, "bad base64 token");
        std::string_view number = line.substr(space + 1);
        Rank rank = 0;
        auto [ptr, error] = std::from_chars(number.data(), number.data() + number.size(), rank);
        // The rank must fill the rest of the line: a second space, a sign or a carriage return is
        // refused, as is a number past 32 bits.
        if (error != std::errc{} || ptr != number.data() + number.size() || number.empty()) {
            malformed(origin, lineNumber, "bad rank");
        }
        std::string_view key(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        if (!table.add(key, rank)) malformed(origin, lineNumber, "repeated token or rank");
    }
    return table;
}

RankTable loadRankFile(const std::filesystem::path& path, std::string_view expectedSha256) {
    Bytes contents;
    try {
        contents = readWholeFile(path);
    } catch (const FileError& error) {
        throw TokenizerError(TokenizerError::Code::fileUnreadable, error.what());
    }
    std::string_view text(reinterpret_cast<const char*>(contents.data()), contents.size());
    std::string actual = sha256Hex(text);
    if (actual != expectedSha256) {
        throw TokenizerError(
            TokenizerError::Code::checksumMismatch,
            path.string() + ": SHA-256 " + actual + ", expected " + std::string(expectedSha256));
    }
    return parseRankFile(text, path.string());
}

}  // namespace morlane
