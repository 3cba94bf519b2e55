#pragma once

#include <stdexcept>
#include <string>

#include "foundation/AppError.h"
#include "foundation/LocalizedText.h"

namespace morlane {

// An edited assistant that has left the library meanwhile (deleted here or
// on another machine): saving the edit would bring it back half-made.
class AssistantNoLongerExistsError : public std::runtime_error, public AppError {
public:
    AssistantNoLongerExistsError()
        : std::runtime_error(LocalizedText::assistantNoLongerExists.value()) {}
    std::string message() const override { return what(); }
};

}  // namespace morlane
