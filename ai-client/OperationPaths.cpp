/*
 * Builds request paths in which each id fills one segment. percentEncodedPathSegment does the
 * encoding, and the other functions join its results with fixed text. Infix and suffix are copied
 * as given, so they must bring their own slashes.
 */
#include "ai-client/OperationPaths.h"

#include <cctype>

namespace morlane {

namespace {

bool keptInSegment(unsigned char c) {
    static constexpr std::string_view kept = "-._~!$&'()*+,;=:@";
    return std::isalnum(c) || kept.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string percentEncodedPathSegment(std::string_view text) {
    // Dots are kept characters, so the loop below would let these two texts through unchanged.
    if (text == ".") return "%2E";
    if (text == "..") return "%2E%2E";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (keptInSegment(c)) {
            out.push_back(ch);
        } else {
            // High four bits first: "/" is 0x2F, so 2 and 15 give "%2F".
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

std::string pathWithId(std::string_view prefix, std::string_view id, std::string_view suffix) {
    std::string path(prefix);
    path += '/';
    path += percentEncodedPathSegment(id);
    path += suffix;
    return path;
}

std::string pathWithIds(std::string_view prefix, std::string_view id, std::string_view infix,
                        std::string_view secondId) {
    return pathWithId(prefix, id, infix) + percentEncodedPathSegment(secondId);
}

std::string runCancelPath(std::string_view threadId, std::string_view runId) {
    // Ids "t1" and "r2" give "/v1/threads/t1/runs/r2/cancel".
    return pathWithIds("/v1/threads", threadId, "/runs/", runId) + "/cancel";
}

}  // namespace morlane
