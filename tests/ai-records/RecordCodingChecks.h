#pragma once

// Checks shared by the record tests: encoded JSON against expected text (key
// order included), and tables of JSON that must fail to decode.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ai-records/JsonCodec.h"

namespace morlane::testing {

// Parsed as ordered JSON, so a difference in key order is a difference.
template <class T>
void expectEncodes(const T& value, std::string_view expectedJson) {
    const Json expected = Json::parse(expectedJson);
    const Json actual = toJson(value);
    EXPECT_EQ(actual.dump(), expected.dump());
}

struct DecodingFailureCase {
    const char* why;
    const char* json;
    DecodingError::Kind kind;
    std::vector<std::string> codingPath;  // where the first failure is found
};

template <class T>
void expectDecodingFailures(const std::vector<DecodingFailureCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        try {
            decodeJSON<T>(c.json);
            ADD_FAILURE() << "decoded without error: " << c.json;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
            EXPECT_EQ(e.codingPath(), c.codingPath) << e.what();
        }
    }
}

}  // namespace morlane::testing
