#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Bytes.h"

namespace morlane {

// A header value that cannot be sent as one header line. Names the header
// only: its value is usually a credential.
class InvalidHeaderValueError : public std::runtime_error {
public:
    explicit InvalidHeaderValueError(const std::string& field)
        : std::runtime_error("The \"" + field +
                             "\" setting holds a line break and cannot be sent."),
          field_(field) {}
    const std::string& field() const noexcept { return field_; }

private:
    std::string field_;
};

// One HTTP request as the clients hand it to the transport. Headers keep the
// order they were first set in; an absent body and an empty one differ.
struct URLRequest {
    using Header = std::pair<std::string, std::string>;

    std::string url;
    std::string method = "GET";
    std::vector<Header> headers;
    std::optional<Bytes> body;
    // Seconds without activity before the transfer gives up (see
    // idleActivity for what counts).
    double timeoutInterval = 60;

    // What restarts the idle time-out: any byte moving either way, or only
    // bytes going out and the receiver's word that it made progress
    // (URLSessionDataTaskProtocol::markProgress). A stream needs the second:
    // a server that sends a byte a second and never completes an event is
    // as idle as one that sends nothing.
    enum class IdleActivity { anyByte, receiverProgress };
    IdleActivity idleActivity = IdleActivity::anyByte;

    // The most bytes the answer's body may come to once decompressed; past
    // it the transfer stops and ends with ResponseTooLargeError. None: no
    // limit.
    std::optional<std::size_t> maxResponseBytes;

    // Sets a header, replacing the value of an earlier header whose name
    // matches without regard to letter case (HTTP field names are
    // case-insensitive); a new name goes to the end.
    void setValue(std::string value, std::string_view field);
    // The value of a header, names compared without regard to letter case.
    std::optional<std::string> value(std::string_view field) const;

    // Throws InvalidHeaderValueError when a value holds a line break or NUL:
    // keys and ids come from settings, and a pasted "key\r\nX-Other: 1"
    // must not become a header of its own on the wire.
    void checkHeaderValues() const;

    bool operator==(const URLRequest&) const = default;
};

}  // namespace morlane
