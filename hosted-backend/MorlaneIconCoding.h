#pragma once

#include <tuple>

#include "ai-records/JsonCodec.h"
#include "store/MorlaneIcon.h"
#include "store/StoredDate.h"

// The JSON form of the hosted backend's icon rows.

namespace morlane {

// Dates in the backend's rows: ISO 8601 in UTC with milliseconds when
// written ("2024-05-01T10:20:30.123Z"); read with or without a fraction and
// with any offset.
template <>
struct Coding<Date> {
    static Json encode(const Date& date, CodingPath& path);
    static Date decode(const Json& json, CodingPath& path);
};

template <>
struct Coding<MorlaneIcon> {
    static constexpr auto fields =
        std::make_tuple(field("id", &MorlaneIcon::id), field("name", &MorlaneIcon::name),
                        field("url", &MorlaneIcon::url), field("created", &MorlaneIcon::created),
                        field("isInCloud", &MorlaneIcon::isInCloud));
};

}  // namespace morlane
