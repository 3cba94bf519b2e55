#pragma once

#include <chrono>
#include <string>
#include <tuple>

#include "platform/Uuid.h"
#include "store/RecordTraits.h"
#include "store/StoredDate.h"

namespace morlane {

// The default icon of the hosted backend's icon list: the tab icon of every
// assistant that has not chosen another.
inline constexpr std::string_view defaultTabIconId = "65a8641f-f1f0-4744-ab69-f57a89208a02";

// The address a fresh current file gives the default icon until the hosted
// backend's list replaces the row: it stands for the bundle's own image.
inline constexpr std::string_view bundledIconPlaceholderUrl = "morlane-bundle:icon-chatgpt.png";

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
