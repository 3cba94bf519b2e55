#include "ai-client/URLSessionProtocol.h"

#include <strings.h>
#include <algorithm>
#include <charconv>
#include <cstdint>

namespace morlane {

namespace {

// Room for an announced body is only reserved: its pages are touched as
// bytes arrive, so a server that announces more than it sends costs address
// space, not memory. Past this an announcement is not believed.
constexpr std::size_t maxReservedBody = std::size_t{1} << 30;

// The body length the head announces, when it announces one.
std::optional<std::size_t> announcedLength(const HTTPResponse& response) {
    for (const auto& [name, value] : response.headers) {
        if (::strcasecmp(name.c_str(), "Content-Length") != 0) continue;
        std::size_t length = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), length);
        if (error == std::errc() && end == value.data() + value.size()) return length;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<URLSessionDataTaskProtocol> URLSessionProtocol::dataTask(
    URLRequest request, CompletionHandler completion) {
    struct Collected {
        Bytes body;
        std::optional<HTTPResponse> response;
    };
    auto collected = std::make_shared<Collected>();
    const std::size_t mostBytes =
        std::min(maxReservedBody, request.maxResponseBytes.value_or(SIZE_MAX));
    URLSessionDataDelegate delegate{
        .onResponse =
            [collected, mostBytes](const HTTPResponse& response) {
                collected->response = response;
                // A large body then grows in place instead of being moved
                // again at every doubling.
                if (const auto length = announcedLength(response))
                    collected->body.reserve(std::min(*length, mostBytes));
            },
        .onData = [collected](std::string_view bytes) { append(collected->body, bytes); },
        .onComplete =
            [collected, completion = std::move(completion)](std::exception_ptr error) {
                if (!completion) return;
                if (error) {
                    completion(std::nullopt, std::move(collected->response), std::move(error));
                } else {
                    completion(std::move(collected->body), std::move(collected->response), nullptr);
                }
            },
    };
    return dataTask(std::move(request), std::move(delegate));
}

}  // namespace morlane
