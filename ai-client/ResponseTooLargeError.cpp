#include "ai-client/ResponseTooLargeError.h"

#include <string>

namespace morlane {

namespace {

// "8 MiB" for the limits the client sets, bytes for any other.
std::string sizeText(std::size_t bytes) {
    constexpr std::size_t mebibyte = std::size_t{1} << 20;
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

ResponseTooLargeError::ResponseTooLargeError(std::size_t limit)
    : std::runtime_error("The server's answer was larger than " + sizeText(limit) +
                         " and was stopped."),
      limit_(limit) {}

}  // namespace morlane
