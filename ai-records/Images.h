#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ai-records/JsonCodec.h"

namespace morlane {

// The body of an image generation. `size` is passed through as the service
// reads it ("1024x1024"); no set of sizes is enforced here. Offers no equality.
struct ImagesQuery {
    std::string prompt;
    std::optional<std::int64_t> n;
    std::optional<std::string> size;
};

// The reply of an image generation: links only, never inline image data.
struct ImagesResult {
    struct URLResult {
        std::string url;
        bool operator==(const URLResult&) const = default;
    };

    double created = 0;  // a double: whole numbers in the reply read as the same value
    std::vector<URLResult> data;

    bool operator==(const ImagesResult&) const = default;
};

template <>
struct Coding<ImagesQuery> {
    static constexpr auto fields =
        std::make_tuple(field("prompt", &ImagesQuery::prompt), field("n", &ImagesQuery::n),
                        field("size", &ImagesQuery::size));
};

template <>
struct Coding<ImagesResult::URLResult> {
    static constexpr auto fields = std::make_tuple(field("url", &ImagesResult::URLResult::url));
};

template <>
struct Coding<ImagesResult> {
    static constexpr auto fields = std::make_tuple(field("created", &ImagesResult::created),
                                                   field("data", &ImagesResult::data));
};

}  // namespace morlane
