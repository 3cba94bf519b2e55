#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ai-records/JsonCodec.h"

namespace morlane {

// The body of an embeddings request: one text, not a list. Offers no equality.
struct EmbeddingsQuery {
    std::string model;
    std::string input;
};

struct EmbeddingsResult {
    struct Embedding {
        std::string object;
        std::vector<double> embedding;
        std::int64_t index = 0;
        bool operator==(const Embedding&) const = default;
    };

    // Embeddings produce no completion, so no completion count.
    struct Usage {
        std::int64_t promptTokens = 0;
        std::int64_t totalTokens = 0;
        bool operator==(const Usage&) const = default;
    };

    std::vector<Embedding> data;
    std::string model;
    Usage usage;

    bool operator==(const EmbeddingsResult&) const = default;
};

// Cosine comparison of two embedding vectors. Neither operation checks its
// input: for unequal lengths the dot product covers the common prefix while
// each norm covers its whole vector, and a zero norm gives NaN.
struct Vector {
    static double cosineSimilarity(const std::vector<double>& a, const std::vector<double>& b);
    // 1 − cosineSimilarity: 0 for the same direction, 2 for opposite ones.
    static double cosineDifference(const std::vector<double>& a, const std::vector<double>& b);
};

// The element at `index`, or absent when the index is outside the array.
template <class T>
std::optional<T> safeElement(const std::vector<T>& array, std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= array.size()) return std::nullopt;
    return array[static_cast<std::size_t>(index)];
}

template <>
struct Coding<EmbeddingsQuery> {
    static constexpr auto fields = std::make_tuple(field("model", &EmbeddingsQuery::model),
                                                   field("input", &EmbeddingsQuery::input));
};

template <>
struct Coding<EmbeddingsResult::Embedding> {
    using E = EmbeddingsResult::Embedding;
    static constexpr auto fields = std::make_tuple(
        field("object", &E::object), field("embedding", &E::embedding), field("index", &E::index));
};

template <>
struct Coding<EmbeddingsResult::Usage> {
    using U = EmbeddingsResult::Usage;
    static constexpr auto fields = std::make_tuple(field("prompt_tokens", &U::promptTokens),
                                                   field("total_tokens", &U::totalTokens));
};

template <>
struct Coding<EmbeddingsResult> {
    using R = EmbeddingsResult;
    static constexpr auto fields = std::make_tuple(
        field("data", &R::data), field("model", &R::model), field("usage", &R::usage));
};

}  // namespace morlane
