// Any text as a service address: the parser never crashes, and what it
// accepts forms an address that it accepts again with the same parts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ai-client/ServiceAddress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = morlane::ServiceAddress::parse(text);
    if (!parsed.address) return 0;
    const std::string again = parsed.address->origin() + parsed.address->basePath;
    const auto reparsed = morlane::ServiceAddress::parse(again);
    if (!reparsed.address || !(*reparsed.address == *parsed.address)) std::abort();
    (void)parsed.address->address(parsed.address->operationPath("/v1/chat/completions"),
                                  {{"a b", "c&d"}});
    return 0;
}
