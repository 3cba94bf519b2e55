#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "store/Cloudable.h"

namespace morlane {

// Record fields as the cloud keeps them: a JSON object in which each field
// is an object of one member naming its type, so every value reads back with
// the type it was written with:
//     {"name": {"text": "Tutor"}, "api": {"int": 1}, "isInCloud": {"bool": true},
//      "created": {"date": 1700000000123}}
// Dates are whole milliseconds since 1970, as the local store keeps them.

struct CloudFieldsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws CloudFieldsError for text that is not UTF-8 and for numbers that
// are not finite: such values cannot be written.
std::string encodeCloudFields(const CloudFields& fields);

// Throws CloudFieldsError for text that is no such object; a field of an
// unknown type is left out.
CloudFields decodeCloudFields(std::string_view json);

}  // namespace morlane
