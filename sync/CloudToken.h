#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Bytes.h"

namespace morlane {

// Where a fetch of a zone resumes: the zone's epoch (it changes when the
// zone is made again) and the number of the last change seen.
struct CloudToken {
    std::string epoch;
    std::int64_t number = 0;

    // The stored form: "<epoch> <number>".
    Bytes encode() const;
    // None for bytes that are no token, which count as no token at all.
    static std::optional<CloudToken> decode(const Bytes& data);

    bool operator==(const CloudToken&) const = default;
};

}  // namespace morlane
