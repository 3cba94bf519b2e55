#pragma once

#include <optional>
#include <string>

namespace morlane {

// Who runs the program, as far as the web engine cares: its sandbox cannot
// start for the root user, and the engine then ends the whole process
// without a word at the first reply. The user may switch the sandbox off
// with QTWEBENGINE_DISABLE_SANDBOX; the program never does it for them.
struct WebEngineUser {
    unsigned effectiveUser = 0;
    bool sandboxSwitchedOff = false;

    // This process: its effective user and its environment.
    static WebEngineUser current();
};

// The message to show instead of starting the engine, when replies must
// show as plain text for this user; none when the engine may start.
std::optional<std::string> webEngineRefusal(const WebEngineUser& user);

}  // namespace morlane
