/*
 * Reads the process's effective user id and turns id 0 into a localized refusal, any other id into
 * none.
 */
#include "conversation/core/WebEngineUser.h"

#include <unistd.h>

#include "foundation/LocalizedText.h"

namespace morlane {

WebEngineUser WebEngineUser::current() {
    return {static_cast<unsigned>(geteuid())};
}

std::optional<std::string> webEngineRefusal(const WebEngineUser& user) {
    if (user.effectiveUser != 0) return std::nullopt;
    return LocalizedText::webEngineAsRoot.value();
}

}  // namespace morlane
