#pragma once

#include <functional>
#include <variant>

#include "store/DatabaseError.h"

namespace morlane {

// The outcome of a write: success (always true) or the error that rolled it
// back.
using SaveResult = std::variant<bool, DatabaseError>;
using SaveCompletion = std::function<void(const SaveResult&)>;

inline bool succeeded(const SaveResult& result) {
    return std::holds_alternative<bool>(result);
}

}  // namespace morlane
