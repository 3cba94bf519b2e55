#pragma once

// Checks shared by the record tests: encoded JSON against expected text, and
// tables of JSON that must fail to decode with a given error.

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai-records/JsonCodec.h"

namespace morlane::test {

// The expected text is parsed as ordered JSON, so a difference in key order is
// a difference. The dumps are compared too: 1 and 1.0 are equal numbers but
// not the same text on the wire.
inline ::testing::AssertionResult matchesJson(const Json& actual, std::string_view expectedJson) {
    const Json expected = Json::parse(expectedJson);
    if (actual == expected && actual.dump() == expected.dump())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "encoded  " << actual.dump() << "\nexpected " << expected.dump();
}

// Encodes a record and compares it with expected JSON text, as matchesJson does.
template <class T>
::testing::AssertionResult encodesTo(const T& value, std::string_view expectedJson) {
    return matchesJson(toJson(value), expectedJson);
}

// The text of a valid object with one member replaced by the parsed value, or
// removed when the value is empty: a reply broken in exactly one place.
inline std::string withMember(Json object, std::string_view key, std::string_view value) {
    if (value.empty())
        object.erase(std::string(key));
    else
        object[std::string(key)] = Json::parse(value);
    return object.dump();
}

namespace detail {

template <class T>
std::optional<DecodingError> decodeFailure(std::string_view json) {
    try {
        decodeJSON<T>(json);
    } catch (const DecodingError& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace detail

// The error a decode fails with; a failure of the test when it succeeds.
template <class T>
DecodingError decodingError(std::string_view json) {
    if (auto error = detail::decodeFailure<T>(json)) return *error;
    ADD_FAILURE() << "decoded without error: " << json;
    return DecodingError(DecodingError::Kind::dataCorrupted, {"<no error>"}, "");
}

// One input that must fail to decode, with the error it must fail with.
struct DecodingFailureCase {
    std::string json;
    DecodingError::Kind kind;
    std::vector<std::string> path;  // where the first fault is found
    std::string description = {};   // the debug description; checked when not empty
};

template <class T>
void expectDecodingFailures(std::span<const DecodingFailureCase> cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const DecodingFailureCase& c = cases[i];
        SCOPED_TRACE(::testing::Message() << "failure case " << i << ": " << c.json);
        const std::optional<DecodingError> error = detail::decodeFailure<T>(c.json);
        if (!error) {
            ADD_FAILURE() << "decoded without error";
            continue;
        }
        EXPECT_EQ(error->kind(), c.kind) << error->what();
        EXPECT_EQ(error->codingPath(), c.path) << error->what();
        if (!c.description.empty()) {
            EXPECT_EQ(error->debugDescription(), c.description);
        }
    }
}

// For a table written in place: expectDecodingFailures<T>({{json, kind, path}, ...}).
template <class T>
void expectDecodingFailures(std::initializer_list<DecodingFailureCase> cases) {
    expectDecodingFailures<T>(std::span<const DecodingFailureCase>(cases.begin(), cases.size()));
}

}  // namespace morlane::test
