#pragma once

#include <string>

namespace morlane {

// Whether sync can reach the user's cloud, and if not, why: what the
// "Cloud" tab of the account pane shows.
struct CloudAccountStatus {
    enum class State {
        // Host, database or user not set.
        notConfigured,
        // Settings read, the server not asked yet.
        checking,
        available,
        // The server could not be reached (sync tries again by itself).
        unreachable,
        // The user name or password was refused.
        authentication,
        // The tables are missing and the user may not make them.
        schema,
        // Any other refusal of the server.
        server,
    };

    State state = State::notConfigured;
    // The server's or the connection's own words, when there are any.
    std::string detail;

    bool available() const { return state == State::available; }
    bool operator==(const CloudAccountStatus&) const = default;
};

// The line the pane shows: the localized state, then ": " and the detail
// when there is one.
std::string describe(const CloudAccountStatus& status);

}  // namespace morlane
