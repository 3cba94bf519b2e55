#pragma once

#include <exception>
#include <optional>
#include <string>

#include "ai-records/JsonCodec.h"

namespace morlane {

// The AI service's error object: {"message": …, "type": …, "param": …}. Also
// made by the clients for addresses that cannot be formed.
struct APIError : std::exception {
    std::string message;
    std::optional<std::string> type;
    std::optional<std::string> param;

    APIError() = default;
    explicit APIError(std::string message, std::optional<std::string> type = std::nullopt,
                      std::optional<std::string> param = std::nullopt)
        : message(std::move(message)), type(std::move(type)), param(std::move(param)) {}

    // The message exactly as the service sent it.
    const char* what() const noexcept override { return message.c_str(); }
    const std::string& localizedDescription() const { return message; }

    bool operator==(const APIError& other) const {
        return message == other.message && type == other.type && param == other.param;
    }
};

// The service's error body: an object whose "error" member is an APIError.
struct APIErrorResponse : std::exception {
    APIError error;
    // The HTTP status of the answer that carried it (404 for a missing
    // assistant or file, say); 0 for one found inside a 2xx answer or a
    // stream. Not part of the body, nor of equality.
    int statusCode = 0;

    APIErrorResponse() = default;
    explicit APIErrorResponse(APIError error) : error(std::move(error)) {}

    const char* what() const noexcept override { return error.what(); }
    const std::string& localizedDescription() const { return error.message; }

    bool operator==(const APIErrorResponse& other) const { return error == other.error; }
};

template <>
struct Coding<APIError> {
    static constexpr auto fields =
        std::make_tuple(field("message", &APIError::message), field("type", &APIError::type),
                        field("param", &APIError::param));
};

template <>
struct Coding<APIErrorResponse> {
    static constexpr auto fields = std::make_tuple(field("error", &APIErrorResponse::error));
};

}  // namespace morlane
