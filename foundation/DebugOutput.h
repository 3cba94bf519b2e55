#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.h"

namespace morlane {

// Developers' aids: how long a block took, printed as one console line.
// The clock and the printer are parameters so the lines can be checked.
struct TimingOutput {
    // Seconds on a monotonic clock.
    std::function<double()> now;
    std::function<void(std::string_view)> print;

    // The steady clock and the console.
    static TimingOutput standard();
};

// Runs `block`, then prints "<label>：<seconds>秒".
void measureTime(std::string_view label, const std::function<void()>& block,
                 const TimingOutput& output = TimingOutput::standard());
// Runs `block`, then prints "花费时间：<seconds>秒".
void measureTime(const std::function<void()>& block,
                 const TimingOutput& output = TimingOutput::standard());
// Runs `asyncBlock` with a completion; each call of the completion prints
// "花费时间：<seconds since the start>秒".
void measureTime(const std::function<void(std::function<void()> completion)>& asyncBlock,
                 const TimingOutput& output = TimingOutput::standard());

// Seconds in the shortest text that reads back as the same double.
std::string secondsText(double seconds);

// JSON bytes spread over indented lines, members in their original order.
// Throws the parser's error for bytes that are not JSON.
std::optional<std::string> prettyJSON(const Bytes& data);

}  // namespace morlane
