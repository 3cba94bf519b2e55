// Arbitrary bytes, cut into arbitrary deliveries, through the event decoder
// and the streaming session's chunk decoding. Besides "no crash and no
// sanitizer report" it checks the one promise that matters: how the network
// cuts a body never changes what comes out of it.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ai-client/ServerSentEventDecoder.h"
#include "ai-client/StreamingSession.h"
#include "ai-records/ChatStreamResult.h"
#include "ai-records/Completions.h"

namespace morlane {
namespace {

// The body in pieces whose lengths follow a small generator seeded by the
// input, so the fuzzer steers the cuts as well as the bytes.
std::vector<std::string_view> cut(std::string_view body, std::uint32_t seed) {
    std::vector<std::string_view> pieces;
    while (!body.empty()) {
        seed = seed * 1664525u + 1013904223u;
        const std::size_t length = 1 + (seed >> 16) % (1 + (seed & 0x40 ? 3 : 64));
        pieces.push_back(body.substr(0, length));
        body.remove_prefix(std::min(length, body.size()));
    }
    return pieces;
}

std::string events(const std::vector<std::string_view>& deliveries) {
    ServerSentEventDecoder decoder;
    std::vector<ServerSentEventDecoder::Event> found;
    for (auto d : deliveries) decoder.feed(d, found);
    decoder.finish(found);
    std::string out;
    for (const auto& e : found) {
        out += e.validUtf8 ? "ok:" : "bad:";
        out += e.type + "|" + std::to_string(e.data.size()) + "|" + e.data + "\n";
    }
    return out;
}

std::string describe(std::exception_ptr error) {
    if (!error) return "none";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
}

template <class Chunk>
std::string session(int status, const std::vector<std::string_view>& deliveries) {
    auto s = StreamingSession<Chunk>::make({}, nullptr);
    std::string out;
    s->onReceiveContent = [&](auto&, Chunk chunk) { out += "chunk " + encodeJSON(chunk) + "\n"; };
    s->onProcessingError = [&](auto&, std::exception_ptr e) {
        out += "error " + describe(e) + "\n";
    };
    s->onComplete = [&](auto&, std::exception_ptr e) { out += "end " + describe(e) + "\n"; };
    s->handleResponse({.statusCode = status, .headers = {}});
    for (auto d : deliveries) s->handleDelivery(d);
    s->handleCompletion(nullptr);
    return out;
}

void check(bool same) {
    if (!same) std::abort();
}

}  // namespace
}  // namespace morlane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morlane;
    if (size < 2) return 0;
    const std::uint32_t seed = data[0];
    const int status = data[1] & 1 ? 200 : 400 + data[1] % 200;
    const std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::vector<std::string_view> whole{body};
    const auto pieces = cut(body, seed);

    check(events(whole) == events(pieces));
    check(session<ChatStreamResult>(status, whole) == session<ChatStreamResult>(status, pieces));
    check(session<CompletionsResult>(status, whole) == session<CompletionsResult>(status, pieces));
    return 0;
}
