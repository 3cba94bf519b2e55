#pragma once

#include <cstddef>

namespace morlane {

// How much one answer of the AI service may decode to. The transport asks
// for any compression the server likes, so these count the bytes after
// decompression; past them the transfer stops with ResponseTooLargeError.

// A JSON answer (a chat result, a page of messages, a model list, an
// uploaded file's record): the largest of these is a few hundred KiB.
inline constexpr std::size_t maxAnswerBytes = std::size_t{8} << 20;

// A streamed reply. Every token comes as an event of a few hundred bytes of
// JSON, so the longest reply a model gives (about 128k tokens) stays near
// 50 MiB; this leaves room for twice that and bounds what a server can make
// the reply grow to.
inline constexpr std::size_t maxStreamBytes = std::size_t{128} << 20;

// A file's content, held whole or written out as it comes: the service
// stores no file larger than this.
inline constexpr std::size_t maxFileContentBytes = std::size_t{512} << 20;

}  // namespace morlane
