/*
 * Builds the error's texts once, at construction, so that `what()` can hand out a stored string
 * without allocating.
 */
#include "platform/TransportError.h"

namespace morlane {

// `what_` is made from `kind_`, so `kind_` must stay declared before it. A time-out with detail
// "x" reads "The request timed out. (x)".
TransportError::TransportError(Kind kind, std::string detail)
    : kind_(kind), detail_(std::move(detail)), what_(localizedDescription()) {
    if (!detail_.empty()) what_ += " (" + detail_ + ")";
}

std::string_view TransportError::localizedDescription() const noexcept {
    switch (kind_) {
        case Kind::cancelled:
            return "The request was cancelled.";
        case Kind::timedOut:
            return "The request timed out.";
        case Kind::notConnectedToInternet:
            return "The Internet connection appears to be offline.";
        case Kind::cannotFindHost:
            return "A server with the specified hostname could not be found.";
        case Kind::cannotConnectToHost:
            return "Could not connect to the server.";
        case Kind::other:
            break;
    }
    return "The network connection failed.";
}

}  // namespace morlane
