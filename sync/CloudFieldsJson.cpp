/*
 * Turns a record's fields into JSON text and back. Writing picks each value's tag from its variant
 * alternative; reading accepts a value only if its JSON kind fits the tag it stands under. The two
 * directions fail differently: one unwritable value throws for the whole record, while one
 * unreadable field is dropped and the others are kept.
 */
#include "sync/CloudFieldsJson.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

namespace morlane {

namespace {

using FieldsJson = nlohmann::json;

// Rounds down, before 1970 too: half a millisecond before the epoch gives -1, where a plain cast
// would give 0.
std::int64_t millisecondsOf(Date date) {
    return std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

FieldsJson encodeValue(const CloudValue& value) {
    return std::visit(
        [](const auto& v) -> FieldsJson {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>) {
                return {{"text", v}};
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                return {{"int", v}};
            } else if constexpr (std::is_same_v<V, double>) {
                // The JSON library would write NaN or infinity as null, which decodeValue refuses,
                // so the field would silently vanish on reading.
                if (!std::isfinite(v)) throw CloudFieldsError("a number that is not finite");
                return {{"double", v}};
            } else if constexpr (std::is_same_v<V, bool>) {
                return {{"bool", v}};
            } else {
                return {{"date", millisecondsOf(v)}};
            }
        },
        value);
}

std::optional<CloudValue> decodeValue(const FieldsJson& tagged) {
    if (!tagged.is_object() || tagged.size() != 1) return std::nullopt;
    const auto member = tagged.begin();
    const std::string& type = member.key();
    const FieldsJson& value = member.value();
    if (type == "text" && value.is_string()) return value.get<std::string>();
    if (type == "int" && value.is_number_integer()) {
        // Unsigned numbers count as integers here too, and 9223372036854775808 would wrap to a
        // negative value in the conversion below.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    // Takes whole numbers as well, so {"double": 3} reads as 3.0.
    if (type == "double" && value.is_number()) return value.get<double>();
    if (type == "bool" && value.is_boolean()) return value.get<bool>();
    if (type == "date" && value.is_number_integer())
        return Date(std::chrono::duration_cast<Date::duration>(
            std::chrono::milliseconds(value.get<std::int64_t>())));
    return std::nullopt;
}

}  // namespace

std::string encodeCloudFields(const CloudFields& fields) {
    // Starts as an object so that a record without fields gives "{}" and not "null", which
    // decodeCloudFields would refuse.
    FieldsJson object = FieldsJson::object();
    for (const auto& [name, value] : fields) object[name] = encodeValue(value);
    try {
        return object.dump();
    } catch (const FieldsJson::type_error& error) {
        // Text that is not UTF-8 cannot go into JSON, nor into the server.
        throw CloudFieldsError(std::string("text that is not UTF-8 (") + error.what() + ")");
    }
}

CloudFields decodeCloudFields(std::string_view json) {
    FieldsJson object;
    try {
        object = FieldsJson::parse(json);
    } catch (const FieldsJson::parse_error& error) {
        throw CloudFieldsError(error.what());
    }
    if (!object.is_object()) throw CloudFieldsError("record fields are no JSON object");
    CloudFields fields;
    for (const auto& [name, tagged] : object.items())
        if (auto value = decodeValue(tagged)) fields.emplace(name, std::move(*value));
    return fields;
}

}  // namespace morlane
