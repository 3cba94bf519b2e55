#pragma once

#include <optional>
#include <string>

namespace morlane {

// Who runs the program, as far as the web engine cares: its sandbox cannot
// start for the root user, and the engine then ends the whole process
// without a word at the first reply. The program never runs the engine
// without its sandbox, so root gets the plain-text view instead.
struct WebEngineUser {
    unsigned effectiveUser = 0;

    // This process's effective user.
    static WebEngineUser current();
};

// The message to show instead of starting the engine, when replies must
// show as plain text for this user; none when the engine may start.
std::optional<std::string> webEngineRefusal(const WebEngineUser& user);

}  // namespace morlane
