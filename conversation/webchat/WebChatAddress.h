#pragma once

#include <QString>
#include <QUrl>
#include <string>

#include "platform/Defaults.h"

namespace morlane {

// The address of the provider's web chat page, a setting empty by default.
inline DefaultsKey<std::string> webChatPageKey() {
    return defaultsKey("webChatPage", "");
}

// The page address as the setting gives it, checked: an https address, or
// http only on this computer (a local test or proxy server). Anything else is
// not loaded and `problem` says why.
struct WebChatAddress {
    QUrl url;
    QString problem;

    bool usable() const { return problem.isEmpty(); }
    static WebChatAddress from(const std::string& setting);
};

}  // namespace morlane
