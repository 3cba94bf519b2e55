/*
 * Turns a back end's configuration, an address, a method and a body encoder into one URLRequest.
 * The type held in the source's configuration variant selects the header set, and for the built-in
 * back end the authorization is made before anything else. The body is encoded last, so an
 * exception from any earlier step leaves the encoder uncalled.
 */
#include "ai-client/JSONRequest.h"

#include "ai-client/BuildInToken.h"
#include "ai-client/Overloaded.h"
#include "ai-client/ProductInfo.h"

namespace morlane {

namespace {

constexpr std::string_view assistantsBeta = "assistants=v1";

void setOpenAIHeaders(URLRequest& request, const OpenAIConfiguration& c) {
    request.setValue("application/json", "Content-Type");
    request.setValue("Bearer " + c.token, "Authorization");
    request.setValue(std::string(assistantsBeta), "OpenAI-Beta");
    if (c.organizationIdentifier)
        request.setValue(*c.organizationIdentifier, "OpenAI-Organization");
}

void setAzureHeaders(URLRequest& request, const AzureOpenAIConfiguration& c) {
    request.setValue("application/json", "Content-Type");
    request.setValue(c.apiKey, "api-key");
}

void setBuildInHeaders(URLRequest& request, std::string authorization) {
    request.setValue("application/json", "Content-Type");
    request.setValue(std::move(authorization), "Authorization");
    request.setValue(std::string(productWebAddress), "HTTP-Referer");
    request.setValue(std::string(productName), "X-Title");
    request.setValue(std::string(assistantsBeta), "OpenAI-Beta");
}

}  // namespace

URLRequest buildJSONURLRequest(const AISource& source, const std::string& url,
                               const std::string& method,
                               const std::function<std::string()>& encodeBody) {
    // The token comes first: without it there is no request at all.
    std::optional<std::string> authorization;
    // Filled for exactly the configuration type whose branch in the visit below dereferences it;
    // for the other two it stays empty and is not read.
    if (const auto* buildIn = std::get_if<BuildInAIConfiguration>(&source.configuration))
        authorization = makeBuildInAuthorization(*buildIn);

    URLRequest request{.url = url, .timeoutInterval = source.timeoutInterval()};
    std::visit(Overloaded{
                   [&](const OpenAIConfiguration& c) { setOpenAIHeaders(request, c); },
                   [&](const AzureOpenAIConfiguration& c) { setAzureHeaders(request, c); },
                   [&](const BuildInAIConfiguration&) {
                       setBuildInHeaders(request, std::move(*authorization));
                   },
               },
               source.configuration);
    // Runs after the visit, so that it covers the values taken from the configuration, such as the
    // token and the organization.
    request.checkHeaderValues();
    request.method = method;
    // An empty function means a request without body, and request.body then keeps its default.
    if (encodeBody) request.body = toBytes(encodeBody());
    return request;
}

}  // namespace morlane
