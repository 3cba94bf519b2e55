/*
 * Builds the two stock configurations: a shared constant that is copied before being changed, and
 * a loading one made afresh on each call, whose unset background selects the blur.
 */
#include "ui-kit/toast/ToastConfiguration.h"

#include "ui-kit/NamedColors.h"

namespace morlane {

const ToastConfiguration& ToastConfiguration::default_() {
    static const ToastConfiguration configuration{
        .alertStyle = {.backgroundColor = DynamicColor(NamedColors::systemWhite())}};
    return configuration;
}

ToastConfiguration ToastConfiguration::loading() {
    return {.title = "",
            .displayMode = AlertToast::DisplayMode::alert(),
            .alertType = AlertToast::AlertType::loading(),
            .offsetY = 15,
            .duration = 1};
}

}  // namespace morlane
