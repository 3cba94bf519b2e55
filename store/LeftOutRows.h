#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace morlane {

// The rows of the old file that the one-time copy could not bring across,
// counted by kind of row and reason, so the user can be told how many were
// lost and why in one sentence.
class LeftOutRows {
public:
    // `kind` is the singular name of the row ("message"); `reason` the
    // description of the error that kept it out.
    void add(std::string_view kind, std::string reason);

    std::size_t count() const { return count_; }

    // "3 messages (column "createdAt": not a date), 1 conversation (…)",
    // the most frequent first; at most a few reasons per kind are named.
    std::string summary() const;

private:
    std::map<std::pair<std::string, std::string>, std::size_t> byKindAndReason_;
    std::size_t count_ = 0;
};

}  // namespace morlane
