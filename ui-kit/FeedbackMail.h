#pragma once

#include <QUrl>
#include <functional>

#include "platform/Defaults.h"

namespace morlane {

// Where feedback mail goes: an address the installation sets; empty leaves
// the recipient to the user.
inline DefaultsKey<std::string> feedbackAddressKey() {
    return defaultsKey("feedbackAddress", "");
}

// The mail link of the feedback button: the address (or none), a fixed
// subject and the localized feedback body.
QUrl feedbackMailUrl(const std::string& address);

// Opens the feedback mail in the desktop's mail program. `open` stands in
// for the desktop in tests; by default QDesktopServices opens the link.
bool sendFeedbackMail(const Defaults& settings, const std::function<bool(const QUrl&)>& open = {});

}  // namespace morlane
