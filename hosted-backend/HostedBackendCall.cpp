/*
 * Sends one request over the transport and turns its outcome into a BackendAnswer or an error. The
 * task's completion runs readBackendAnswer, which looks at the transport error first, then the
 * status, then the body. Requests share no state here.
 */
#include "hosted-backend/HostedBackendCall.h"

#include <string_view>
#include <utility>

#include "hosted-backend/HostedBackendError.h"

namespace morlane {

namespace {

// Parses without exceptions: bad JSON gives nullopt, while the JSON text null is a real value.
std::optional<Json> parsed(const Bytes& body) {
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
}

std::string textMember(const Json& object, std::string_view key) {
    const Json* member = findMember(object, key);
    return member && member->is_string() ? member->get_ref<const std::string&>() : std::string();
}

// The message is the first non-empty text of "error_description", "message" and "error". So
// {"error":"denied"} gives "denied" as both code and message. A member that is not a string counts
// as empty.
HostedBackendError errorOf(int status, const Bytes& body) {
    const auto json = parsed(body);
    if (!json || !json->is_object()) return HostedBackendError::unreadableAnswer(status);
    const std::string code = textMember(*json, "error");
    for (const auto key : {"error_description", "message"}) {
        std::string text = textMember(*json, key);
        if (!text.empty()) return HostedBackendError::service(status, code, std::move(text));
    }
    return HostedBackendError::service(status, code, code);
}

}  // namespace

Result<BackendAnswer> readBackendAnswer(const std::optional<Bytes>& body,
                                        const std::optional<HTTPResponse>& response,
                                        std::exception_ptr transportError) {
    using R = Result<BackendAnswer>;
    if (transportError) return R::failure(transportError);
    const int status = response ? response->statusCode : 0;
    const Bytes empty;
    // Both branches are const lvalues, so the body is not copied; `empty` must outlive this
    // reference.
    const Bytes& bytes = body ? *body : empty;
    if (!response || !response->isSuccessStatus()) return R::failure(errorOf(status, bytes));
    // Comes before parsing, since empty text is not valid JSON.
    if (bytes.empty()) return R::success({status, Json(nullptr)});
    auto json = parsed(bytes);
    if (!json) return R::failure(HostedBackendError::unreadableAnswer(status));
    return R::success({status, std::move(*json)});
}

std::shared_ptr<URLSessionDataTaskProtocol> sendToBackend(
    URLSessionProtocol& transport, URLRequest request,
    std::function<void(Result<BackendAnswer>)> done) {
    // Runs before the task exists, so when it throws, `done` is never called and the caller must
    // report the failure itself, as BackendService::send does.
    request.checkHeaderValues();
    auto task = transport.dataTask(
        std::move(request),
        [done = std::move(done)](std::optional<Bytes> body, std::optional<HTTPResponse> response,
                                 std::exception_ptr error) {
            done(readBackendAnswer(body, response, error));
        });
    task->resume();
    return task;
}

}  // namespace morlane
