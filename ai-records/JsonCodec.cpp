/*
 * Holds the non-template half of the JSON codec, which the templates in the header call for
 * scalars, errors and text. On the way in, parseJson turns text into a tree, and the decode
 * functions check a node's stored type before they read it, so a mismatch surfaces as a
 * DecodingError and not as the library's own exception. The caller's CodingPath travels along by
 * reference, and the throw helpers put its components at that moment into the error. On the way
 * out, dumpJson turns the finished tree into text.
 */
#include "ai-records/JsonCodec.h"

#include <charconv>

#include "platform/Base64.h"

namespace morlane {

namespace {

// The three number kinds share one name, so a message does not tell 1 from 1.5.
std::string_view jsonTypeName(const Json& json) {
    switch (json.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::object:
            return "a dictionary";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::boolean:
            return "a bool";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "a number";
        default:
            return "an unsupported value";
    }
}

std::string numberText(const Json& json) {
    return json.dump();
}

}  // namespace

void throwTypeMismatch(const CodingPath& path, std::string_view expected, const Json& found) {
    throw DecodingError(DecodingError::Kind::typeMismatch, path.components(),
                        "Expected to decode " + std::string(expected) + " but found " +
                            std::string(jsonTypeName(found)) + " instead.");
}

void throwDataCorrupted(const CodingPath& path, std::string description) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, path.components(),
                        std::move(description));
}

void throwValueNotFound(const CodingPath& path, std::string_view expected) {
    throw DecodingError(DecodingError::Kind::valueNotFound, path.components(),
                        "Expected " + std::string(expected) + " but found null instead.");
}

void throwKeyNotFound(const CodingPath& path, std::string_view key) {
    throw DecodingError(DecodingError::Kind::keyNotFound, path.components(),
                        "No value associated with key \"" + std::string(key) + "\".");
}

void throwInvalidDouble(const CodingPath& path, double value) {
    // NaN has to be tested first: NaN > 0 is false, so it would otherwise be reported as "-inf".
    // Callers pass non-finite values only; a finite 2.0 would be named "inf".
    std::string text = std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    throw EncodingError(path.components(),
                        "Unable to encode the double " + text + " directly in JSON.");
}

// The pointer refers into the given object, so it lasts only while that object lives unchanged. A
// member whose value is null still yields a pointer, which lets callers tell a null from a missing
// key.
const Json* findMember(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    // ordered_json keeps members in a vector: a linear scan is what its own
    // find does, without building a std::string for the key.
    for (const auto& member : object.get_ref<const Json::object_t&>()) {
        if (member.first == key) return &member.second;
    }
    return nullptr;
}

ObjectReader::ObjectReader(const Json& json, CodingPath& path) : json_(json), path_(path) {
    // Null is checked before the general test so that it fails as valueNotFound and not as a type
    // mismatch. The reader keeps references to both arguments, so they must outlive it.
    if (json.is_null()) throwValueNotFound(path, "a dictionary");
    if (!json.is_object()) throwTypeMismatch(path, "a dictionary", json);
}

std::string decodeString(const Json& json, CodingPath& path) {
    if (!json.is_string()) throwTypeMismatch(path, "a string", json);
    return json.get_ref<const std::string&>();
}

std::string encodeBytes(const Bytes& bytes) {
    return base64Encode(bytes);
}

Bytes decodeBytes(const Json& json, CodingPath& path) {
    auto bytes = base64Decode(decodeString(json, path));
    if (!bytes) throwDataCorrupted(path, "Encountered Data is not valid Base64.");
    // The move is needed because *bytes is a reference into the optional, which a plain return
    // would copy.
    return std::move(*bytes);
}

bool decodeBool(const Json& json, CodingPath& path) {
    if (!json.is_boolean()) throwTypeMismatch(path, "a bool", json);
    return json.get_ref<const bool&>();
}

double decodeDouble(const Json& json, CodingPath& path) {
    switch (json.type()) {
        case Json::value_t::number_float:
            return json.get_ref<const double&>();
        case Json::value_t::number_integer:
            // Integers beyond 2^53 round to the nearest double: 9007199254740993 reads as
            // 9007199254740992.
            return static_cast<double>(json.get_ref<const std::int64_t&>());
        case Json::value_t::number_unsigned:
            return static_cast<double>(json.get_ref<const std::uint64_t&>());
        default:
            throwTypeMismatch(path, "a double", json);
    }
}

// The parser stores non-negative integers as unsigned and negative ones as signed, so a plain 5
// takes the unsigned branch. An integer too large for 64 bits arrives as a float and is refused by
// the range check there.
std::int64_t decodeInt64(const Json& json, CodingPath& path) {
    switch (json.type()) {
        case Json::value_t::number_integer:
            return json.get_ref<const std::int64_t&>();
        case Json::value_t::number_unsigned: {
            const auto value = json.get_ref<const std::uint64_t&>();
            // Without this check 9223372036854775808, one past the maximum, would wrap to a
            // negative number in the cast.
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                throwDataCorrupted(
                    path, "Parsed JSON number <" + numberText(json) + "> does not fit in Int64.");
            return static_cast<std::int64_t>(value);
        }
        case Json::value_t::number_float: {
            // A whole number written with a fraction or exponent ("2.0", "1e3")
            // is still that integer; anything else does not fit.
            const double value = json.get_ref<const double&>();
            // The bounds differ because -2^63 is itself a valid Int64, while 2^63 is one too many;
            // the true maximum has no exact double, hence >=. 1.5 fails the trunc test, as does
            // NaN, which equals nothing; infinity passes it but fails a bound. All this must
            // precede the cast, which is undefined for values out of range.
            if (std::trunc(value) != value || value < -9223372036854775808.0 ||
                value >= 9223372036854775808.0)
                throwDataCorrupted(
                    path, "Parsed JSON number <" + numberText(json) + "> does not fit in Int64.");
            return static_cast<std::int64_t>(value);
        }
        default:
            throwTypeMismatch(path, "an Int64", json);
    }
}

std::string dumpJson(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json parseJson(std::string_view text) {
    Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a failed parse comes back as a discarded value, so it must be caught
    // here before anyone decodes it. Empty text and trailing text such as "1 2" fail too. The path
    // is empty because no record has been entered yet.
    if (json.is_discarded())
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            "The given data was not valid JSON.");
    return json;
}

}  // namespace morlane
