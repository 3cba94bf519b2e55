#pragma once

#include <stdexcept>
#include <string>

namespace morlane {

// An answer with a status outside 2xx whose body is not the service's error
// object (a proxy's HTML page, a gateway time-out, a bare 404). Its text is
// the status and its reason phrase, never the body.
class HTTPStatusError : public std::runtime_error {
public:
    HTTPStatusError(int statusCode, std::string bodyExcerpt);

    int statusCode() const noexcept { return statusCode_; }
    // The start of the body, valid UTF-8, so the cause can be seen.
    const std::string& bodyExcerpt() const noexcept { return bodyExcerpt_; }

    // How much of a body an error keeps.
    static constexpr std::size_t excerptLimit = 200;

private:
    int statusCode_;
    std::string bodyExcerpt_;
};

}  // namespace morlane
