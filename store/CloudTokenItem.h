#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "platform/Bytes.h"
#include "store/RecordTraits.h"
#include "store/StoredDate.h"

namespace morlane {

// The stored change token of one cloud record zone; keyed by the zone name.
struct CloudTokenItem {
    std::string zoneName;
    std::optional<Bytes> tokenData;
    Date createdAt;

    bool operator==(const CloudTokenItem&) const = default;
};

template <>
struct RecordTraits<CloudTokenItem> {
    static constexpr Table table = Table::cloudToken;
    static constexpr std::string_view primaryKey = "zoneName";
    static constexpr auto columns =
        std::make_tuple(column("zoneName", &CloudTokenItem::zoneName),
                        column("tokenData", &CloudTokenItem::tokenData),
                        column("createdAt", &CloudTokenItem::createdAt));
};

}  // namespace morlane
