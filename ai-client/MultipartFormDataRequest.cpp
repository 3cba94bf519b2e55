/*
 * Assembles an upload request for whichever back end the source's configuration variant holds. One
 * boundary string is made per call and used twice, in the Content-Type header and in the body that
 * makeBody lays out. Authorization, headers and their check all come before the body, which is the
 * costly part.
 */
#include "ai-client/MultipartFormDataRequest.h"

#include "ai-client/BuildInToken.h"
#include "ai-client/Overloaded.h"
#include "ai-client/ProductInfo.h"
#include "platform/Uuid.h"

namespace morlane {

URLRequest buildMultipartURLRequest(const AISource& source, const std::string& url,
                                    const std::string& method,
                                    const std::function<Bytes(const std::string&)>& makeBody) {
    // The token comes first: without it there is no request at all.
    std::optional<std::string> authorization;
    // Set for the same configuration type whose branch below moves the value out, so the
    // dereference there always finds one.
    if (const auto* buildIn = std::get_if<BuildInAIConfiguration>(&source.configuration))
        authorization = makeBuildInAuthorization(*buildIn);

    URLRequest request{.url = url, .timeoutInterval = source.timeoutInterval()};
    // Header and body must carry this same string, or the receiver could not find where the parts
    // begin and end.
    const std::string boundary = makeUuidString();
    request.method = method;
    // Uploads carry no "OpenAI-Beta", and the credentials come before the
    // content type; the boundary is a bare UUID, so it needs no quoting.
    const std::string contentType = "multipart/form-data; boundary=" + boundary;
    std::visit(Overloaded{
                   [&](const OpenAIConfiguration& c) {
                       request.setValue("Bearer " + c.token, "Authorization");
                       request.setValue(contentType, "Content-Type");
                       if (c.organizationIdentifier)
                           request.setValue(*c.organizationIdentifier, "OpenAI-Organization");
                   },
                   [&](const AzureOpenAIConfiguration& c) {
                       request.setValue(c.apiKey, "api-key");
                       request.setValue(contentType, "Content-Type");
                   },
                   [&](const BuildInAIConfiguration&) {
                       request.setValue(std::move(*authorization), "Authorization");
                       request.setValue(contentType, "Content-Type");
                       request.setValue(std::string(productWebAddress), "HTTP-Referer");
                       request.setValue(std::string(productName), "X-Title");
                   },
               },
               source.configuration);
    // Kept ahead of makeBody, which for a consuming request uses the body up: an exception here
    // leaves that body untouched.
    request.checkHeaderValues();
    request.body = makeBody(boundary);
    return request;
}

}  // namespace morlane
