#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "ai-records/JsonCodec.h"

namespace morlane::test {

// Encodes a record and compares it with expected JSON text: same members,
// same values, same key order.
template <class T>
::testing::AssertionResult encodesTo(const T& value, std::string_view expectedJson) {
    const Json expected = Json::parse(expectedJson);
    const Json actual = toJson(value);
    if (actual == expected && actual.dump() == expected.dump()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "encoded " << actual.dump() << "\nexpected "
                                         << expected.dump();
}

// The error a decode fails with; a failure of the test when it succeeds.
template <class T>
DecodingError decodingError(std::string_view json) {
    try {
        decodeJSON<T>(json);
    } catch (const DecodingError& e) {
        return e;
    }
    ADD_FAILURE() << "decoded without error: " << json;
    return DecodingError(DecodingError::Kind::dataCorrupted, {"<no error>"}, "");
}

struct DecodeFailureCase {
    const char* json;
    DecodingError::Kind kind;
    std::vector<std::string> path;
};

template <class T>
void expectDecodeFailures(std::initializer_list<DecodeFailureCase> cases) {
    for (const auto& c : cases) {
        const DecodingError e = decodingError<T>(c.json);
        EXPECT_EQ(e.kind(), c.kind) << c.json << "\n → " << e.what();
        EXPECT_EQ(e.codingPath(), c.path) << c.json << "\n → " << e.what();
    }
}

}  // namespace morlane::test
