#pragma once

#include <concepts>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "ai-client/HTTPResponse.h"
#include "ai-client/OpenAIError.h"
#include "ai-client/Result.h"
#include "ai-records/APIErrorResponse.h"
#include "ai-records/JsonCodec.h"
#include "platform/Bytes.h"

namespace morlane {

// Which client reads the answer; they differ in two small ways.
enum class ResponseReader {
    openai,   // text results as UTF-8; prints a body it cannot decode
    azure,    // text results must be a JSON string; prints nothing
    buildIn,  // text results as UTF-8; prints nothing
};

namespace detail {

inline std::string_view bodyText(const Bytes& body) {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
}

// The service's error object, when the body is one.
std::optional<APIErrorResponse> decodeErrorObject(const Bytes& body);
// Writes the body as parsed JSON (cut short), or an empty line when it is not JSON.
void printUndecodableBody(const Bytes& body);
// The failure of an answer whose status is outside 2xx.
std::exception_ptr statusFailure(const HTTPResponse& response, const Bytes& body,
                                 ResponseReader reader);
std::exception_ptr invalidUtf8Failure();
bool isValidUtf8Body(const Bytes& body);

}  // namespace detail

// Reads one body as the result type: text as it is (or, for Azure, as a JSON
// string), a record by decoding. A body that is not the result but the
// service's error object fails with that APIErrorResponse; anything else with
// the result type's decoding error. Stream events that do not decode take
// the same fallback.
template <class ResultT>
Result<ResultT> decodeBody(const Bytes& body, ResponseReader reader) {
    using R = Result<ResultT>;
    if constexpr (std::same_as<ResultT, std::string>) {
        if (reader != ResponseReader::azure) {
            if (!detail::isValidUtf8Body(body)) return R::failure(detail::invalidUtf8Failure());
            return R::success(std::string(detail::bodyText(body)));
        }
    }
    std::exception_ptr decodingError;
    try {
        return R::success(decodeJSON<ResultT>(detail::bodyText(body)));
    } catch (...) {
        decodingError = std::current_exception();
    }
    if (reader == ResponseReader::openai) detail::printUndecodableBody(body);
    if (auto serviceError = detail::decodeErrorObject(body)) return R::failure(*serviceError);
    return R::failure(decodingError);
}

// Turns the outcome of one finished request into the operation's result.
//
// A transport error wins; then a missing body is `OpenAIError::emptyData`
// (an empty body is still a body). An answer whose status is outside 2xx is
// always a failure: the service's error object when the body is one, else an
// HTTPStatusError with the status and the start of the body. Without that
// check an error page that happened to decode, or a 404 body asked for as a
// file's text, would be handed back as the answer. A 2xx answer (or one
// whose status is not known) is read by decodeBody.
//
// std::string as ResultT asks for the body as text: UTF-8 for the public and
// built-in servers, a JSON string for Azure. Bytes as ResultT asks for the
// body itself, from every back end; it is handed on, not copied.
template <class ResultT>
Result<ResultT> decodeResponse(std::optional<Bytes> body,
                               const std::optional<HTTPResponse>& response,
                               std::exception_ptr transportError, ResponseReader reader) {
    using R = Result<ResultT>;
    if (transportError) return R::failure(std::move(transportError));
    if (!body) return R::failure(OpenAIError::emptyData());
    if (response && !response->isSuccessStatus())
        return R::failure(detail::statusFailure(*response, *body, reader));
    if constexpr (std::same_as<ResultT, Bytes>) {
        return R::success(std::move(*body));
    } else {
        return decodeBody<ResultT>(*body, reader);
    }
}

}  // namespace morlane
