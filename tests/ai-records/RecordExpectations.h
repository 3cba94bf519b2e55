#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai-records/JsonCodec.h"

// Shared checks for record tests: expected JSON is written as literal text
// and compared as parsed, ordered JSON, so key order counts.
namespace morlane::recordtest {

inline void expectJson(const Json& actual, std::string_view expectedText) {
    const Json expected = Json::parse(expectedText);
    EXPECT_EQ(actual, expected) << "actual:   " << actual.dump()
                                << "\nexpected: " << expected.dump();
    // ordered_json equality is order-sensitive already; the dump shows it plainly.
    EXPECT_EQ(actual.dump(), expected.dump());
}

// One input that must fail to decode, with the error it must fail with.
struct FailureCase {
    std::string json;
    DecodingError::Kind kind;
    std::vector<std::string> path;
    std::string description = {};  // checked when not empty
};

template <class T>
void expectDecodingFailure(const FailureCase& c) {
    try {
        decodeJSON<T>(c.json);
        ADD_FAILURE() << "decoded without error: " << c.json;
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), c.kind) << c.json << " → " << e.what();
        EXPECT_EQ(e.codingPath(), c.path) << c.json << " → " << e.what();
        if (!c.description.empty()) {
            EXPECT_EQ(e.debugDescription(), c.description) << c.json << " → " << e.what();
        }
    }
}

template <class T>
void expectDecodingFailures(std::span<const FailureCase> cases) {
    for (const auto& c : cases) expectDecodingFailure<T>(c);
}

}  // namespace morlane::recordtest
