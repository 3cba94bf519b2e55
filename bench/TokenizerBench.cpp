// Speed of the tokenizer: loading cl100k_base, counting chat text, and
// merging one very long word.
//
// With `--encode-file <path> [encoding]` it instead encodes a whole file,
// best of three runs after a warm-up, and prints the rate, for bench/tokenizer-side-by-side.sh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/FileIO.h"
#include "tokenizer/Tokenizer.h"

namespace morlane {
namespace {

// The static tokenizer is built on the first call and shared by later ones. encodeText calls this
// before its timed loop, so loading stays out of the encoding figures.
std::shared_ptr<const Encoding> cl100k() {
    static Tokenizer tokenizer(Tokenizer::defaultDataFolder());
    return tokenizer.encoding("cl100k_base");
}

// A reply of the kind the chat shows: prose, a list, a code block, a few
// numbers and a little non-Latin text.
std::string chatText() {
    return "Sure! Here's how you can read a file line by line in C++ and count the words.\n\n"
           "1. Open the file with `std::ifstream`.\n"
           "2. Read each line with `std::getline`.\n"
           "3. Split the line on white space and add up the words.\n\n"
           "```cpp\n#include <fstream>\n#include <sstream>\n#include <string>\n\n"
           "std::size_t countWords(const std::string& path) {\n"
           "    std::ifstream in(path);\n    std::size_t words = 0;\n"
           "    for (std::string line; std::getline(in, line);) {\n"
           "        std::istringstream stream(line);\n"
           "        for (std::string word; stream >> word;) ++words;\n    }\n"
           "    return words;\n}\n```\n\n"
           "For a 2.5 MB file this takes about 12 ms on a 2020 laptop. If you'd rather keep "
           "the counts per line, push them into a `std::vector<int>` instead. Let me know if "
           "you want the same in Python — 也可以用中文解释。\n";
}

// One unbroken run of 10,000 lower-case letters. The i / 13 term shifts the pattern after each 13
// letters: i = 12 gives 84 % 26 = 6, 'g', and i = 13 gives (91 + 1) % 26 = 14, 'o'. The letters so
// repeat after 169 places, where 7 * i alone would repeat after 26.
std::string longWord() {
    std::string word;
    for (int i = 0; i < 10000; ++i) word += static_cast<char>('a' + (i * 7 + i / 13) % 26);
    return word;
}

// A new Tokenizer in each pass keeps one pass from reusing what an earlier one's object holds;
// building and destroying it are timed too.
void loadCl100k(benchmark::State& state) {
    for (auto _ : state) {
        Tokenizer tokenizer(Tokenizer::defaultDataFolder());
        benchmark::DoNotOptimize(tokenizer.encoding("cl100k_base"));
    }
}
BENCHMARK(loadCl100k)->Unit(benchmark::kMillisecond);

// The byte total is passes times text size, so 100 passes over 10,000 bytes count as 1,000,000,
// from which the library reports a rate.
void encodeText(benchmark::State& state, const std::string& text) {
    auto encoding = cl100k();
    for (auto _ : state) benchmark::DoNotOptimize(encoding->encode(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void encodeChatText(benchmark::State& state) {
    encodeText(state, chatText());
}
BENCHMARK(encodeChatText);

void encodeLongWord(benchmark::State& state) {
    encodeText(state, longWord());
}
BENCHMARK(encodeLongWord)->Unit(benchmark::kMicrosecond);

// Every neighbouring pair of letters is the same here, unlike in longWord, where the pairs vary.
void encodeRepeatedLetter(benchmark::State& state) {
    encodeText(state, std::string(10000, 'a'));
}
BENCHMARK(encodeRepeatedLetter)->Unit(benchmark::kMicrosecond);

int encodeFile(const char* path, const char* encodingName) {
    std::string text = toString(readWholeFile(path));
    Tokenizer tokenizer(Tokenizer::defaultDataFolder());
    // The clock starts after the file is read and the Tokenizer built, so the load figure covers
    // the encoding call alone.
    auto started = std::chrono::steady_clock::now();
    auto encoding = tokenizer.encoding(encodingName);
    double loadMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    if (!encoding) {
        std::fprintf(stderr, "unknown encoding %s\n", encodingName);
        return 2;
    }
    // Best of three after a warm-up, as the npm side measures.
    std::size_t tokens = encoding->encode(text).size();
    // Infinity lets the first run's time replace it; after that only a faster run does.
    double seconds = std::numeric_limits<double>::infinity();
    for (int run = 0; run < 3; ++run) {
        started = std::chrono::steady_clock::now();
        tokens = encoding->encode(text).size();
        seconds = std::min(
            seconds,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    // A megabyte is 1e6 bytes here: 5,000,000 bytes in a best run of 0.25 s print as 20.00 MB/s.
    std::printf("ours %s: %zu tokens, %.2f MB/s (load %.1f ms)\n", encodingName, tokens,
                static_cast<double>(text.size()) / 1e6 / seconds, loadMs);
    return 0;
}

}  // namespace
}  // namespace morlane

int main(int argc, char** argv) {
    // Checked before the library sees the arguments, as it would reject this option. Without a
    // path after it, the option falls through to that check and the program ends with 1.
    if (argc >= 3 && std::strcmp(argv[1], "--encode-file") == 0) {
        return morlane::encodeFile(argv[2], argc >= 4 ? argv[3] : "cl100k_base");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
