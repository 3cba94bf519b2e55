#include "ai-client/AISource.h"

#include <cstdio>
#include <cstdlib>

namespace morlane {

namespace {

constexpr double defaultTimeout = 60;

[[noreturn]] void fatalError(const char* message) {
    std::fprintf(stderr, "Fatal error: %s\n", message);
    std::abort();
}

}  // namespace

AISource AISource::defaultSource(std::string_view identifier,
                                 const BuildInServerSettings& buildInSettings) {
    if (identifier == openaiIdentifier)
        return openai({.token = "",
                       .organizationIdentifier = std::nullopt,
                       .host = std::string(openAIPublicHost),
                       .timeoutInterval = defaultTimeout});
    if (identifier == azureIdentifier) return azure({.timeoutInterval = defaultTimeout});
    if (identifier == buildInIdentifier)
        return buildIn({.host = buildInSettings.host,
                        .timeoutInterval = defaultTimeout,
                        .server = BuildInServer::default_,
                        .publicKey = buildInSettings.publicKey});
    fatalError("不应该调用");
}

double AISource::timeoutInterval() const {
    return std::visit([](const auto& c) { return c.timeoutInterval; }, configuration);
}

}  // namespace morlane
