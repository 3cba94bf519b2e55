/*
 * Reads an image file within limits on its bytes and its sides. The size is checked before the
 * header is parsed, and the result holds the same bytes the header came from.
 */
#include "sync/IconFile.h"

#include <fstream>

#include "sync/IconUploadError.h"
#include "sync/MorlaneIconError.h"

namespace morlane {

namespace {

// The file's first `limit` bytes; throws fileDoesNotExist for anything but a
// readable regular file.
Bytes readAtMost(const std::filesystem::path& path, std::size_t limit) {
    std::error_code error;
    // With the error code, a path that cannot be examined gives false instead of a filesystem
    // exception.
    if (!std::filesystem::is_regular_file(path, error)) throw MorlaneIconError::fileDoesNotExist();
    std::ifstream in(path, std::ios::binary);
    if (!in) throw MorlaneIconError::fileDoesNotExist();
    Bytes data(limit);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(limit));
    if (in.bad()) throw MorlaneIconError::fileDoesNotExist();
    // A file shorter than the limit ends the read early without setting bad(), so the buffer is
    // cut to what came.
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data;
}

}  // namespace

IconFile readIconFile(const std::filesystem::path& path) {
    using Kind = IconUploadError::Kind;
    // The extra byte tells a file over the limit from one exactly at it.
    Bytes data = readAtMost(path, maxIconFileBytes + 1);
    if (data.empty()) throw IconUploadError(Kind::urlNotImage);
    if (data.size() > maxIconFileBytes) throw IconUploadError(Kind::fileTooLarge);
    const auto header = readImageHeader(data);
    if (!header) throw IconUploadError(Kind::urlNotImage);
    if (header->width > maxIconSide || header->height > maxIconSide)
        throw IconUploadError(Kind::imageTooLarge);
    return {std::move(data), *header};
}

}  // namespace morlane
