#pragma once

#include <cstddef>
#include <string>

#include "tests/support/LoopbackServer.h"

namespace morlane::test {

// A gzip body built from blocks that each decode on their own: `opening`
// once, then `repeated` as often as the server likes. Each block ends with a
// full flush, which starts the compressor afresh, so a copy of the second
// block refers to nothing before it and can follow itself any number of
// times. The trailer never comes: the server stops before the end.
struct GzipBlocks {
    std::string opening;
    std::string repeated;
};

GzipBlocks gzipBlocks(const std::string& first, const std::string& repeated);

// A reply whose compressed body is `blocks` with the repeated block sent
// `copies` times, one delivery each.
LoopbackServer::Reply compressedReply(const GzipBlocks& blocks, std::size_t copies,
                                      std::string contentType);

}  // namespace morlane::test
