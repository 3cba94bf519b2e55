#pragma once

#include <chrono>
#include <string>
#include <tuple>

#include "platform/Uuid.h"
#include "store/RecordTraits.h"
#include "store/StoredDate.h"

namespace morlane {

// A tab icon: a named image of the hosted backend's icon list, kept locally
// so assistants can be read with their icon.
struct MorlaneIcon {
    std::string id = makeUuidString();
    std::string name;
    // Address of the image.
    std::string url;
    Date created = std::chrono::system_clock::now();
    bool isInCloud = true;

    // Icons are the same icon when their ids are.
    bool operator==(const MorlaneIcon& other) const { return id == other.id; }
};

template <>
struct RecordTraits<MorlaneIcon> {
    static constexpr Table table = Table::morlaneIcon;
    static constexpr std::string_view primaryKey = "id";
    static constexpr auto columns = std::make_tuple(
        column("id", &MorlaneIcon::id), column("name", &MorlaneIcon::name),
        column<RequiredUrlColumn>("url", &MorlaneIcon::url),
        column("created", &MorlaneIcon::created), column("isInCloud", &MorlaneIcon::isInCloud));
};

}  // namespace morlane
