#pragma once

#include <memory>
#include <string>

#include "ai-client/OpenAIProtocol.h"

namespace morlane {

// The client of the public OpenAI API, with the user's key and, when set, the
// user's own host. Undecodable answers are written to the console.
class OpenAI final : public OpenAIProtocol {
public:
    using Configuration = OpenAIConfiguration;

    // The token, no organization, the public host, 60 s.
    OpenAI(std::string token, std::shared_ptr<URLSessionProtocol> session);
    OpenAI(Configuration configuration, std::shared_ptr<URLSessionProtocol> session);

    const Configuration& configuration() const { return configuration_; }

    using OpenAIProtocol::buildURL;
    // https, the configured host without surrounding white space (the public
    // host when that leaves nothing), the path and the query items.
    std::string buildURL(std::string_view path,
                         const std::vector<URLQueryItem>& queryItems) const override;

protected:
    AISource requestSource() const override { return AISource::openai(configuration_); }
    ResponseReader responseReader() const override { return ResponseReader::openai; }

private:
    const Configuration configuration_;
};

}  // namespace morlane
