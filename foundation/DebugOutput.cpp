/*
 * Times a block as the difference of two clock readings, so readings of 1.5 and 1.75 print 0.25,
 * and separately lays out JSON text with indentation.
 */
#include "foundation/DebugOutput.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>

#include "platform/Console.h"

namespace morlane {

TimingOutput TimingOutput::standard() {
    return {.now =
                [] {
                    using namespace std::chrono;
                    return duration<double>(steady_clock::now().time_since_epoch()).count();
                },
            .print = consoleLine};
}

std::string secondsText(double seconds) {
    char buffer[64];
    // The shortest form of a double needs at most 24 characters, so the buffer cannot run out and
    // the error code is not looked at.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, seconds).ptr;
    return std::string(buffer, end);
}

void measureTime(std::string_view label, const std::function<void()>& block,
                 const TimingOutput& output) {
    const double start = output.now();
    // If the block throws, the exception passes through and no line is printed.
    block();
    const double end = output.now();
    output.print(std::string(label) + "：" + secondsText(end - start) + "秒");
}

void measureTime(const std::function<void()>& block, const TimingOutput& output) {
    measureTime("花费时间", block, output);
}

void measureTime(const std::function<void(std::function<void()> completion)>& asyncBlock,
                 const TimingOutput& output) {
    const double start = output.now();
    asyncBlock(
        [start, output] { output.print("花费时间：" + secondsText(output.now() - start) + "秒"); });
}

std::optional<std::string> prettyJSON(const Bytes& data) {
    // Parsed outside the `try`, so syntax errors reach the caller; only a failure while writing
    // becomes an empty result.
    const auto parsed = nlohmann::ordered_json::parse(data.begin(), data.end());
    try {
        return parsed.dump(2);
    } catch (const nlohmann::json::type_error&) {
        // Text that is not UTF-8; the parser lets none through, but the
        // writer checks again.
        return std::nullopt;
    }
}

}  // namespace morlane
