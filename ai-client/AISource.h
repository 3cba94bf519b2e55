#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ai-client/BuildInServer.h"
#include "ai-client/BuildInServerSettings.h"

namespace morlane {

// Seconds without a byte in either direction before a request gives up, as
// the engine sets it. 0 is a choice of its own: no time-out at all.
inline constexpr double defaultTimeoutInterval = 60;

// The public API's host, used when the user leaves the host setting empty.
inline constexpr std::string_view openAIPublicHost = "api.openai.com";

// Settings of the public API client (`OpenAI::Configuration`).
struct OpenAIConfiguration {
    std::string token;                                  // sent as the bearer token
    std::optional<std::string> organizationIdentifier;  // "OpenAI-Organization" when present
    std::string host;  // host[:port] or an http(s) address (ServiceAddress); empty: public host
    double timeoutInterval = defaultTimeoutInterval;  // seconds, every request
    bool operator==(const OpenAIConfiguration&) const = default;
};

// Settings of one Azure OpenAI deployment (`AzureOpenAI::Configuration`).
// Nothing is validated or normalised: the texts go into addresses and headers
// as they are.
struct AzureOpenAIConfiguration {
    std::string apiKey;
    std::string resourceName;  // first label of the host
    std::string deployName;    // the segment after "/openai/deployments/"
    std::string apiVersion;    // the "api-version" query value
    double timeoutInterval = defaultTimeoutInterval;
    bool operator==(const AzureOpenAIConfiguration&) const = default;
};

// Settings of the built-in server client (`BuildInAI::Configuration`).
// The host and the public key come from BuildInServerSettings. An empty key
// means the built-in server is not configured: no token can be made and
// nothing is sent.
struct BuildInAIConfiguration {
    std::string host;  // no scheme or path; used exactly as stored
    double timeoutInterval = defaultTimeoutInterval;
    BuildInServer server = BuildInServer::default_;  // named in every token
    std::string publicKey;                           // PEM text of the server's RSA public key
    bool operator==(const BuildInAIConfiguration&) const = default;
};

// The back end a request is built for, with a copy of its client's settings
// at that moment. Request building reads it to choose headers, time-out and
// token; it is never stored or compared.
struct AISource {
    using Configuration =
        std::variant<OpenAIConfiguration, AzureOpenAIConfiguration, BuildInAIConfiguration>;

    // The stored back-end choice; compared exactly, letter case included.
    static constexpr std::string_view openaiIdentifier = "openai";
    static constexpr std::string_view azureIdentifier = "azure";
    static constexpr std::string_view buildInIdentifier = "buildIn";

    // Each back end with settings of its own defaults (empty keys, 60 s). The
    // built-in server's host and key come from the application's settings.
    // Any identifier other than the three is a programming error and stops
    // the program.
    static AISource defaultSource(std::string_view identifier,
                                  const BuildInServerSettings& buildInSettings = {});

    static AISource openai(OpenAIConfiguration configuration) { return {std::move(configuration)}; }
    static AISource azure(AzureOpenAIConfiguration configuration) {
        return {std::move(configuration)};
    }
    static AISource buildIn(BuildInAIConfiguration configuration) {
        return {std::move(configuration)};
    }

    // The time-out of every request built for this back end.
    double timeoutInterval() const;

    Configuration configuration;
};

}  // namespace morlane
