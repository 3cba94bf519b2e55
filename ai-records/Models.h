#pragma once

#include <string>
#include <vector>

#include "ai-records/JsonCodec.h"

namespace morlane {

// Names the model to look up. The client puts `model` into the request path
// and sends no body; the JSON form is never sent.
struct ModelQuery {
    std::string model;
    bool operator==(const ModelQuery&) const = default;
};

// One model of the service; its `id` is its identity.
struct ModelResult {
    std::string id;
    std::string object;
    std::string ownedBy;
    bool operator==(const ModelResult&) const = default;
};

// The list of all models, in the service's order (order counts for equality).
struct ModelsResult {
    std::vector<ModelResult> data;
    std::string object;
    bool operator==(const ModelsResult&) const = default;
};

template <>
struct Coding<ModelQuery> {
    static constexpr auto fields = std::make_tuple(field("model", &ModelQuery::model));
};

template <>
struct Coding<ModelResult> {
    static constexpr auto fields =
        std::make_tuple(field("id", &ModelResult::id), field("object", &ModelResult::object),
                        field("owned_by", &ModelResult::ownedBy));
};

template <>
struct Coding<ModelsResult> {
    static constexpr auto fields =
        std::make_tuple(field("data", &ModelsResult::data), field("object", &ModelsResult::object));
};

}  // namespace morlane
