/*
 * Turns the reason a key or host field was refused into text for the user. Each message is picked
 * from the stored reason when asked for, and the host error adds its detail only to the general
 * text.
 */
#include "shell/core/SettingOpenAPIKeyError.h"

#include "foundation/LocalizedText.h"

namespace morlane {

std::string SettingOpenAPIKeyError::message() const {
    switch (kind_) {
        case Kind::emptyAPIKey:
            return LocalizedText::openAiKeyIsEmpty;
        case Kind::resourceName:
            return LocalizedText::fillInTheResourceName;
        case Kind::resourceNameNotALabel:
            return LocalizedText::resourceNameInvalid;
        case Kind::apiVersion:
            return LocalizedText::fillInTheApiVersion;
        case Kind::deployNames:
            return LocalizedText::fillInDeployName;
    }
    // Each Kind returns above, so this is reached only by a value outside the enumeration.
    return LocalizedText::settingFail;
}

std::string HostFieldError::message() const {
    using Problem = ServiceAddress::Problem;
    switch (problem_) {
        case Problem::scheme:
            return LocalizedText::hostSchemeRefused;
        case Problem::userInfo:
            return LocalizedText::hostUserInfoRefused;
        case Problem::query:
            return LocalizedText::hostQueryRefused;
        case Problem::fragment:
            return LocalizedText::hostFragmentRefused;
        case Problem::path:
            return LocalizedText::hostPathRefused;
        // These have no text of their own and leave the switch for the general one.
        case Problem::none:
        case Problem::empty:
        case Problem::malformed:
            break;
    }
    std::string text = LocalizedText::hostInvalid;
    // The detail is left out when empty, so the text doesn't end in a stray space.
    if (!detail_.empty()) text += " " + detail_;
    return text;
}

}  // namespace morlane
