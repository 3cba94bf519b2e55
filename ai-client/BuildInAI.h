#pragma once

#include <memory>
#include <string>

#include "ai-client/OpenAIProtocol.h"

namespace morlane {

// The client of the built-in server: the public API's paths and records, no
// user key. Every request carries a bearer token made for it alone from the
// configured route. Prints nothing.
class BuildInAI final : public OpenAIProtocol {
public:
    using Configuration = BuildInAIConfiguration;

    // The token is ignored: the client gets the default built-in settings
    // (which hold no host or key until the application supplies them).
    BuildInAI(std::string_view token, std::shared_ptr<URLSessionProtocol> session);
    BuildInAI(Configuration configuration, std::shared_ptr<URLSessionProtocol> session);

    const Configuration& configuration() const { return configuration_; }

    using OpenAIProtocol::buildURL;
    // https, the configured host exactly as stored, the path and query items.
    std::string buildURL(std::string_view path,
                         const std::vector<URLQueryItem>& queryItems) const override;

protected:
    AISource requestSource() const override { return AISource::buildIn(configuration_); }
    ResponseReader responseReader() const override { return ResponseReader::buildIn; }

private:
    const Configuration configuration_;
};

}  // namespace morlane
