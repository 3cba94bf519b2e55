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
    // The configured host without surrounding white space (the public host
    // when that leaves nothing), read as a `ServiceAddress`: a bare
    // host[:port] goes over https; an http or https address may carry a port
    // and a path, which takes the place of the path's leading "/v1"
    // ("http://127.0.0.1:8080/v1" + "/v1/chat/completions" →
    // "http://127.0.0.1:8080/v1/chat/completions"). A host that is no such
    // address fails with the "Bad URL" APIError.
    std::string buildURL(std::string_view path,
                         const std::vector<URLQueryItem>& queryItems) const override;

protected:
    AISource requestSource() const override { return AISource::openai(configuration_); }
    ResponseReader responseReader() const override { return ResponseReader::openai; }

private:
    const Configuration configuration_;
};

}  // namespace morlane
