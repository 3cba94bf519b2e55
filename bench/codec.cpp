// The codec against bare nlohmann parsing and dumping of the same text.
// Target: decoding and encoding through the codec cost at most 1.5x the bare work.

#include <benchmark/benchmark.h>

#include "ai-records/ChatStreamResult.h"

namespace morlane {
namespace {

constexpr std::string_view chunkText =
    R"({"id":"chatcmpl-8abcDEFghiJKLmnoPQRstuVWxyz","object":"chat.completion.chunk",)"
    R"("created":1700000000,"model":"gpt-4-1106-preview","system_fingerprint":"fp_a24b4d720c",)"
    R"("choices":[{"index":0,"delta":{"content":" the quick brown"},"finish_reason":null}]})";

// One system message and 99 that alternate, starting and ending with the user: i = 0 and i = 98
// are both even. Each of the 99 carries 12 * 39 = 468 characters of filler after its prefix, so
// message 7 has 11 + 468 = 479.
ChatQuery hundredMessageQuery() {
    ChatQuery query{.model = "gpt-4", .maxTokens = 1024};
    query.messages.push_back({.role = Chat::Role::system,
                              .content = ChatContent::string("You are a helpful assistant.")});
    for (int i = 0; i < 99; ++i) {
        const auto role = i % 2 == 0 ? Chat::Role::user : Chat::Role::assistant;
        std::string text = "Message " + std::to_string(i) + ": ";
        for (int k = 0; k < 12; ++k) text += "some ordinary words of a chat message, ";
        query.messages.push_back({.role = role, .content = ChatContent::string(text)});
    }
    return query;
}

void BM_DecodeChunk_Codec(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(decodeJSON<ChatStreamResult>(chunkText));
}
BENCHMARK(BM_DecodeChunk_Codec);

// The yardstick for BM_DecodeChunk_Codec, over the same text: if this takes 2 microseconds, the
// codec's decoding may take 3 to stay within its target.
void BM_DecodeChunk_BareParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(chunkText));
}
BENCHMARK(BM_DecodeChunk_BareParse);

void BM_EncodeQuery_Codec(benchmark::State& state) {
    const ChatQuery query = hundredMessageQuery();
    for (auto _ : state) benchmark::DoNotOptimize(encodeJSON(query));
}
BENCHMARK(BM_EncodeQuery_Codec);

// The tree is parsed from the codec's own output, so both encoding benchmarks write the same
// messages. It is built before the loop, which leaves only the dump in the time.
void BM_EncodeQuery_BareDump(benchmark::State& state) {
    const nlohmann::json tree = nlohmann::json::parse(encodeJSON(hundredMessageQuery()));
    for (auto _ : state) benchmark::DoNotOptimize(tree.dump());
}
BENCHMARK(BM_EncodeQuery_BareDump);

}  // namespace
}  // namespace morlane

BENCHMARK_MAIN();
