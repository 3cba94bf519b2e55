#pragma once

// The one JSON layer of the records. A record states its keys once, in a
// table, and the table gives the write order, the read order and so which
// failure is found first:
//
//     template <> struct Coding<Chat> {
//         static constexpr auto fields = std::make_tuple(
//             field("role", &Chat::role), field("content", &Chat::content),
//             field("name", &Chat::name), field("function_call", &Chat::functionCall));
//     };
//
// A std::optional member is optional (absent writes no key; missing or null
// reads as absent); any other member is required. Records whose JSON is not a
// plain keyed object give Coding<T> an `encode` and a `decode` instead, built
// on ObjectReader and ObjectWriter. Enumerations with text raw values give
// RawValues<E> a `values` table.
//
// nlohmann's own get<>() is never used on input: it turns 1.5 into 1 and
// wraps integers that do not fit.

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai-records/CodingError.h"
#include "platform/Bytes.h"

namespace morlane {

using Json = nlohmann::ordered_json;

template <class T>
struct Coding;  // specialised by every record

template <class E>
struct RawValues;  // specialised by every enumeration with text raw values

// ---- field tables -----------------------------------------------------------

enum class FieldMode {
    normal,      // required unless the member is std::optional
    encodeOnly,  // always written, never read (the member keeps its default)
};

template <class R, class M>
struct Field {
    std::string_view key;
    M R::*member;
    FieldMode mode;
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member,
                            FieldMode mode = FieldMode::normal) {
    return {key, member, mode};
}

// ---- traits -----------------------------------------------------------------

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsStringMap : std::false_type {};
template <class T>
struct IsStringMap<std::map<std::string, T>> : std::true_type {};

template <class T>
concept KeyTableRecord = requires {
    Coding<T>::fields;
};

template <class T>
concept CustomCoded = requires(const T& value, const Json& json, CodingPath& path) {
    { Coding<T>::encode(value, path) } -> std::same_as<Json>;
    { Coding<T>::decode(json, path) } -> std::same_as<T>;
};

template <class T>
concept RawValueEnum = std::is_enum_v<T> && requires {
    RawValues<T>::values;
};

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

// ---- errors -----------------------------------------------------------------

[[noreturn]] void throwTypeMismatch(const CodingPath& path, std::string_view expected,
                                    const Json& found);
[[noreturn]] void throwDataCorrupted(const CodingPath& path, std::string description);
[[noreturn]] void throwValueNotFound(const CodingPath& path, std::string_view expected);
[[noreturn]] void throwKeyNotFound(const CodingPath& path, std::string_view key);
[[noreturn]] void throwInvalidDouble(const CodingPath& path, double value);

// Bytes travel as base64 text, as the platform's JSON coder writes data.
std::string encodeBytes(const Bytes& bytes);
Bytes decodeBytes(const Json& json, CodingPath& path);

// The member of a JSON object with this key, or null when there is none.
const Json* findMember(const Json& object, std::string_view key);

// ---- enumerations -----------------------------------------------------------

template <RawValueEnum E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [candidate, text] : RawValues<E>::values)
        if (candidate == value) return text;
    return {};
}

// Exact match only, letter case included.
template <RawValueEnum E>
constexpr std::optional<E> fromRawValue(std::string_view text) {
    for (const auto& [candidate, raw] : RawValues<E>::values)
        if (raw == text) return candidate;
    return std::nullopt;
}

// ---- encoding ---------------------------------------------------------------

template <class T>
Json encodeValue(const T& value, CodingPath& path);

template <class R>
Json encodeKeyTable(const R& record, CodingPath& path) {
    Json object = Json::object();
    std::apply(
        [&](const auto&... fields) {
            (
                [&](const auto& f) {
                    const auto& member = record.*(f.member);
                    using M = std::remove_cvref_t<decltype(member)>;
                    if constexpr (IsOptional<M>::value) {
                        if (!member) return;
                    }
                    PathScope scope(path, f.key);
                    object.emplace(std::string(f.key), encodeValue(member, path));
                }(fields),
                ...);
        },
        Coding<R>::fields);
    return object;
}

template <class T>
Json encodeValue(const T& value, CodingPath& path) {
    if constexpr (std::same_as<T, Json>) {
        return value;
    } else if constexpr (IsOptional<T>::value) {
        return value ? encodeValue(*value, path) : Json(nullptr);
    } else if constexpr (std::same_as<T, std::string>) {
        return Json(value);
    } else if constexpr (std::same_as<T, Bytes>) {
        return Json(encodeBytes(value));
    } else if constexpr (std::same_as<T, bool>) {
        return Json(value);
    } else if constexpr (std::floating_point<T>) {
        if (!std::isfinite(value)) throwInvalidDouble(path, value);
        return Json(static_cast<double>(value));
    } else if constexpr (Integer<T>) {
        return Json(static_cast<std::int64_t>(value));
    } else if constexpr (RawValueEnum<T>) {
        return Json(std::string(rawValue(value)));
    } else if constexpr (IsVector<T>::value) {
        Json array = Json::array();
        array.get_ref<Json::array_t&>().reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            PathScope scope(path, i);
            array.push_back(encodeValue(value[i], path));
        }
        return array;
    } else if constexpr (IsStringMap<T>::value) {
        Json object = Json::object();
        for (const auto& [key, element] : value) {
            PathScope scope(path, std::string_view(key));
            object.emplace(key, encodeValue(element, path));
        }
        return object;
    } else if constexpr (CustomCoded<T>) {
        return Coding<T>::encode(value, path);
    } else {
        static_assert(KeyTableRecord<T>, "no JSON coding for this type");
        return encodeKeyTable(value, path);
    }
}

// ---- decoding ---------------------------------------------------------------

template <class T>
T decodeValue(const Json& json, CodingPath& path);

// Reads the members of one JSON object, in the order the caller asks for them.
class ObjectReader {
public:
    // Fails with a type mismatch when the value is not an object.
    ObjectReader(const Json& json, CodingPath& path);

    const Json* find(std::string_view key) const { return findMember(json_, key); }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Present and not null.
    bool hasValue(std::string_view key) const {
        const Json* member = find(key);
        return member != nullptr && !member->is_null();
    }

    template <class T>
    T required(std::string_view key) const {
        const Json* member = find(key);
        if (member == nullptr) throwKeyNotFound(path_, key);
        PathScope scope(path_, key);
        return decodeValue<T>(*member, path_);
    }

    template <class T>
    std::optional<T> optional(std::string_view key) const {
        const Json* member = find(key);
        if (member == nullptr || member->is_null()) return std::nullopt;
        PathScope scope(path_, key);
        return decodeValue<T>(*member, path_);
    }

    const Json& json() const { return json_; }
    CodingPath& path() const { return path_; }

private:
    const Json& json_;
    CodingPath& path_;
};

// Builds one JSON object; keys come out in the order they are written.
class ObjectWriter {
public:
    explicit ObjectWriter(CodingPath& path) : path_(path) {}

    template <class T>
    void write(std::string_view key, const T& value) {
        PathScope scope(path_, key);
        object_.emplace(std::string(key), encodeValue(value, path_));
    }

    template <class T>
    void writeIfPresent(std::string_view key, const std::optional<T>& value) {
        if (value) write(key, *value);
    }

    Json finish() { return std::move(object_); }

private:
    CodingPath& path_;
    Json object_ = Json::object();
};

template <class R>
R decodeKeyTable(const Json& json, CodingPath& path) {
    ObjectReader in(json, path);
    R record{};
    std::apply(
        [&](const auto&... fields) {
            (
                [&](const auto& f) {
                    if (f.mode == FieldMode::encodeOnly) return;
                    auto& member = record.*(f.member);
                    using M = std::remove_cvref_t<decltype(member)>;
                    if constexpr (IsOptional<M>::value) {
                        member = in.template optional<typename M::value_type>(f.key);
                    } else {
                        member = in.template required<M>(f.key);
                    }
                }(fields),
                ...);
        },
        Coding<R>::fields);
    return record;
}

std::string decodeString(const Json& json, CodingPath& path);
bool decodeBool(const Json& json, CodingPath& path);
double decodeDouble(const Json& json, CodingPath& path);
std::int64_t decodeInt64(const Json& json, CodingPath& path);

template <class T>
T decodeValue(const Json& json, CodingPath& path) {
    if constexpr (std::same_as<T, Json>) {
        return json;
    } else if constexpr (IsOptional<T>::value) {
        if (json.is_null()) return std::nullopt;
        return decodeValue<typename T::value_type>(json, path);
    } else {
        if (json.is_null()) throwValueNotFound(path, "a value");
        if constexpr (std::same_as<T, std::string>) {
            return decodeString(json, path);
        } else if constexpr (std::same_as<T, Bytes>) {
            return decodeBytes(json, path);
        } else if constexpr (std::same_as<T, bool>) {
            return decodeBool(json, path);
        } else if constexpr (std::floating_point<T>) {
            return static_cast<T>(decodeDouble(json, path));
        } else if constexpr (std::same_as<T, std::int64_t>) {
            return decodeInt64(json, path);
        } else if constexpr (Integer<T>) {
            const std::int64_t wide = decodeInt64(json, path);
            if (wide < std::numeric_limits<T>::min() || wide > std::numeric_limits<T>::max())
                throwDataCorrupted(
                    path, "Parsed JSON number <" + std::to_string(wide) + "> does not fit.");
            return static_cast<T>(wide);
        } else if constexpr (RawValueEnum<T>) {
            const std::string text = decodeString(json, path);
            if (auto value = fromRawValue<T>(text)) return *value;
            throwDataCorrupted(path, "Cannot initialize from invalid String value " + text);
        } else if constexpr (IsVector<T>::value) {
            if (!json.is_array()) throwTypeMismatch(path, "an array", json);
            T out;
            out.reserve(json.size());
            std::size_t i = 0;
            for (const auto& element : json) {
                PathScope scope(path, i++);
                out.push_back(decodeValue<typename T::value_type>(element, path));
            }
            return out;
        } else if constexpr (IsStringMap<T>::value) {
            if (!json.is_object()) throwTypeMismatch(path, "a dictionary", json);
            T out;
            for (const auto& [key, element] : json.items()) {
                PathScope scope(path, std::string_view(key));
                out.emplace(key, decodeValue<typename T::mapped_type>(element, path));
            }
            return out;
        } else if constexpr (CustomCoded<T>) {
            return Coding<T>::decode(json, path);
        } else {
            static_assert(KeyTableRecord<T>, "no JSON coding for this type");
            return decodeKeyTable<T>(json, path);
        }
    }
}

// ---- entry points -----------------------------------------------------------

// Throws EncodingError, or the domain error of a record (an unreadable image).
template <class T>
Json toJson(const T& value) {
    CodingPath path;
    return encodeValue(value, path);
}

// Compact JSON text; text that is not valid UTF-8 is written with U+FFFD.
std::string dumpJson(const Json& json);

template <class T>
std::string encodeJSON(const T& value) {
    return dumpJson(toJson(value));
}

// Throws DecodingError; never returns a partly decoded record.
template <class T>
T fromJson(const Json& json) {
    CodingPath path;
    return decodeValue<T>(json, path);
}

// Parses JSON text; text that is not JSON fails as corrupted data.
Json parseJson(std::string_view text);

template <class T>
T decodeJSON(std::string_view text) {
    return fromJson<T>(parseJson(text));
}

}  // namespace morlane
