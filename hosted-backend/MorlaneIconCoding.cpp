/*
 * Writes dates as strings through formatIso8601Milliseconds and reads them through parseRfc3339,
 * reporting text that does not parse as corrupt data at the current path.
 */
#include "hosted-backend/MorlaneIconCoding.h"

#include "hosted-backend/Rfc3339Date.h"

namespace morlane {

Json Coding<Date>::encode(const Date& date, CodingPath&) {
    return Json(formatIso8601Milliseconds(date));
}

Date Coding<Date>::decode(const Json& json, CodingPath& path) {
    const std::string text = decodeString(json, path);
    if (auto date = parseRfc3339(text)) return *date;
    throwDataCorrupted(path, "Expected date string to be ISO8601-formatted.");
}

}  // namespace morlane
