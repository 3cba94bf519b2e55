/*
 * Turns a stored back-end identifier into default settings, and reads the time-out from whichever
 * settings type is held.
 */
#include "ai-client/AISource.h"

#include <cstdio>
#include <cstdlib>

namespace morlane {

namespace {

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
                       .timeoutInterval = defaultTimeoutInterval});
    if (identifier == azureIdentifier) return azure({.timeoutInterval = defaultTimeoutInterval});
    if (identifier == buildInIdentifier)
        return buildIn({.host = buildInSettings.host,
                        .timeoutInterval = defaultTimeoutInterval,
                        .server = BuildInServer::default_,
                        .publicKey = buildInSettings.publicKey});
    // Comparison is exact, so "OpenAI" or an empty identifier ends here and aborts the process.
    // The call never returns, which is why no return value follows it.
    fatalError("不应该调用");
}

double AISource::timeoutInterval() const {
    // Every alternative of the variant must have a timeoutInterval of the same type, or this visit
    // does not compile.
    return std::visit([](const auto& c) { return c.timeoutInterval; }, configuration);
}

}  // namespace morlane
