#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace morlane {

// A request that failed below HTTP: it never got a complete answer. The kind
// is what callers branch on (a cancel shows nothing, a time-out and an
// offline machine have their own messages); the detail (the transfer
// library's own text) only goes into the description.
class TransportError : public std::exception {
public:
    enum class Kind {
        // Stopped by the caller.
        cancelled,
        // No bytes arrived for the idle time-out.
        timedOut,
        // The machine has no usable network: no route to any network, or name
        // resolution failing because no network is up.
        notConnectedToInternet,
        // The host name does not resolve although the network is up.
        cannotFindHost,
        // The host was found but refused or did not accept the connection.
        cannotConnectToHost,
        // Anything else: TLS, a broken transfer, a malformed reply.
        other,
    };

    explicit TransportError(Kind kind, std::string detail = {});

    Kind kind() const noexcept { return kind_; }
    const std::string& detail() const noexcept { return detail_; }

    // A short sentence for users, chosen by kind.
    std::string_view localizedDescription() const noexcept;
    // The sentence followed by the detail, for logs.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    Kind kind_;
    std::string detail_;
    std::string what_;
};

}  // namespace morlane
