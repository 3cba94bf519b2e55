#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <span>

#include "ai-client/ResponseRule.h"
#include "ai-client/URLSessionProtocol.h"

namespace morlane {

// Takes a body piece by piece, on the transport's thread. Throwing stops the
// transfer, which then ends with that exception.
using DataReceiver = std::function<void(std::span<const std::uint8_t> bytes)>;
// The end of a received body: null when the server finished it.
using ReceiveCompletion = std::function<void(std::exception_ptr error)>;

// The delegate of a transfer whose body is handed on as it arrives instead
// of being held, with the outcome the collected form's response rule gives:
// a transport error wins; an answer whose status is outside 2xx fails as
// statusFailure reads it (the service's error object, else the status and the
// start of the body), and none of its body reaches `onData`; any other answer
// is delivered to `onData` in order, and then completes with null.
URLSessionDataDelegate receivingDelegate(ResponseReader reader, DataReceiver onData,
                                         ReceiveCompletion completion);

}  // namespace morlane
