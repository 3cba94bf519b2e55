#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace morlane {

// The account signed in to the hosted backend, as the session names it.
struct User {
    std::string id;                    // the account's UUID, as the backend writes it
    std::optional<std::string> email;  // none for provider accounts without one
    std::chrono::system_clock::time_point createdAt;

    bool operator==(const User&) const = default;
};

}  // namespace morlane
