#include "ai-client/ReceivingDelegate.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace morlane {

namespace {

// An error answer's body is read only for the service's error object or an
// excerpt; an error page of many megabytes is not held where a file's
// content never is.
constexpr std::size_t errorBodyLimit = std::size_t{1} << 20;

struct Receiving {
    std::optional<HTTPResponse> response;
    Bytes errorBody;

    bool refused() const { return response && !response->isSuccessStatus(); }
};

}  // namespace

URLSessionDataDelegate receivingDelegate(ResponseReader reader, DataReceiver onData,
                                         ReceiveCompletion completion) {
    auto state = std::make_shared<Receiving>();
    return {
        .onResponse = [state](const HTTPResponse& response) { state->response = response; },
        .onData =
            [state, onData = std::move(onData)](std::string_view bytes) {
                if (!state->refused()) {
                    if (onData)
                        onData({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
                    return;
                }
                const std::size_t room = errorBodyLimit - state->errorBody.size();
                append(state->errorBody, bytes.substr(0, std::min(room, bytes.size())));
            },
        .onComplete =
            [state, reader, completion = std::move(completion)](std::exception_ptr error) {
                if (!completion) return;
                if (!error && state->refused())
                    error = detail::statusFailure(*state->response, state->errorBody, reader);
                completion(std::move(error));
            },
    };
}

}  // namespace morlane
