// Arbitrary bytes through the picture header reader that decides, before an
// icon upload, what a file is and how large. Besides "no crash and no
// sanitizer report" it checks two promises: a size it reports is never 0,
// and a header read from the first bytes of a file reads the same whatever
// follows them (the reader never looks past what it decided on).

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ImageHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morlane;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto header = readImageHeader(bytes);
    if (!header) return 0;
    if (header->width == 0 || header->height == 0) std::abort();
    std::vector<std::uint8_t> longer(data, data + size);
    longer.insert(longer.end(), {0xff, 0xd9, 0x00, 0x2f, 0x9d});
    if (readImageHeader(longer) != header) std::abort();
    return 0;
}
