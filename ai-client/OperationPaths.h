#pragma once

#include <string>
#include <string_view>

namespace morlane {

// One text as a single path segment: everything but unreserved characters,
// sub-delimiters, ":" and "@" is percent-encoded, "/", "?", "#" and "%"
// included, and a segment of only "." or ".." has its dots encoded so no
// transport folds it away. Ids come from the service and settings; encoded
// this way, none can climb out of its place in the path, start a query, or
// carry a ready-made escape.
std::string percentEncodedPathSegment(std::string_view text);

// prefix + "/" + id + suffix, the id as one segment.
std::string pathWithId(std::string_view prefix, std::string_view id, std::string_view suffix = {});

// prefix + "/" + id + infix + second id, both ids as one segment each.
std::string pathWithIds(std::string_view prefix, std::string_view id, std::string_view infix,
                        std::string_view secondId);

// "/v1/threads/" + thread id + "/runs/" + run id + "/cancel".
std::string runCancelPath(std::string_view threadId, std::string_view runId);

}  // namespace morlane
