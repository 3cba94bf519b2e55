#pragma once

#include <string>
#include <string_view>

namespace morlane {

// The chat engine's system text for a model (knowledge cutoff and current
// date), empty for models it does not know. Assistants build their system
// message around it.
class SystemTextSource {
public:
    virtual ~SystemTextSource() = default;
    virtual std::string systemPrompt(std::string_view model) const = 0;
};

}  // namespace morlane
