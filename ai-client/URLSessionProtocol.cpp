#include "ai-client/URLSessionProtocol.h"

namespace morlane {

std::shared_ptr<URLSessionDataTaskProtocol> URLSessionProtocol::dataTask(
    URLRequest request, CompletionHandler completion) {
    struct Collected {
        Bytes body;
        std::optional<HTTPResponse> response;
    };
    auto collected = std::make_shared<Collected>();
    URLSessionDataDelegate delegate{
        .onResponse = [collected](const HTTPResponse& response) { collected->response = response; },
        .onData = [collected](std::string_view bytes) { append(collected->body, bytes); },
        .onComplete =
            [collected, completion = std::move(completion)](std::exception_ptr error) {
                if (!completion) return;
                if (error) {
                    completion(std::nullopt, std::move(collected->response), std::move(error));
                } else {
                    completion(std::move(collected->body), std::move(collected->response), nullptr);
                }
            },
    };
    return dataTask(std::move(request), std::move(delegate));
}

}  // namespace morlane
