#pragma once

#include <string>
#include <string_view>

#include "engine/ChatBackEnd.h"
#include "store/SystemTextSource.h"

namespace morlane {

// The engine's knowledge-cutoff line, as assistants build their system text.
class CatalogueSystemText final : public SystemTextSource {
public:
    std::string systemPrompt(std::string_view model) const override {
        return ChatBackEnd::systemPrompt(model);
    }
};

}  // namespace morlane
