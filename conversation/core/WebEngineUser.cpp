#include "conversation/core/WebEngineUser.h"

#include <unistd.h>

#include <cstdlib>

#include "ui-kit/core/LocalizedText.h"

namespace morlane {

WebEngineUser WebEngineUser::current() {
    // Set at all counts, as the engine itself reads it.
    return {static_cast<unsigned>(geteuid()),
            std::getenv("QTWEBENGINE_DISABLE_SANDBOX") != nullptr};
}

std::optional<std::string> webEngineRefusal(const WebEngineUser& user) {
    if (user.effectiveUser != 0 || user.sandboxSwitchedOff) return std::nullopt;
    return LocalizedText::webEngineAsRoot.value();
}

}  // namespace morlane
