/*
 * Compresses two strings through one gzip stream and lays the results out as the pieces of a
 * scripted reply, the opening block first because it alone carries the gzip header.
 */
#include "tests/support/GzipBlocks.h"

#include <zlib.h>

#include <stdexcept>

namespace morlane::test {

GzipBlocks gzipBlocks(const std::string& first, const std::string& repeated) {
    z_stream stream{};
    // 16 + window bits: a gzip header instead of a zlib one.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    const auto block = [&](const std::string& input) {
        std::string out;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream.avail_in = static_cast<uInt>(input.size());
        char buffer[64 * 1024];
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            // Z_BUF_ERROR is let through: when the output has just filled the buffer exactly, the
            // extra round finds nothing to write and ends the loop.
            if (deflate(&stream, Z_FULL_FLUSH) == Z_STREAM_ERROR)
                throw std::runtime_error("deflate");
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
        return out;
    };
    // Braced initialisers run left to right, so `first` is compressed before `repeated`.
    GzipBlocks blocks{.opening = block(first), .repeated = block(repeated)};
    deflateEnd(&stream);
    return blocks;
}

LoopbackServer::Reply compressedReply(const GzipBlocks& blocks, std::size_t copies,
                                      std::string contentType) {
    LoopbackServer::Reply reply;
    reply.contentType = std::move(contentType);
    reply.headers = {{"Content-Encoding", "gzip"}};
    reply.pieces.push_back(blocks.opening);
    // With 3 copies the reply has 4 pieces; with 0 only the opening.
    reply.pieces.insert(reply.pieces.end(), copies, blocks.repeated);
    return reply;
}

}  // namespace morlane::test
