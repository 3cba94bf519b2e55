/*
 * Converts record members to and from the values SQLite holds in a column, with the conversion
 * picked at compile time from the member's type. Writing goes through `encode`. Reading goes
 * through `decode`, which relies on `requiredValue` to turn away a missing column or NULL, then
 * checks the stored type and throws a DatabaseError naming the column when it does not fit. The
 * optional codec stands in front of the others and settles absence itself, so only present values
 * reach the inner codec. The two URL codecs are separate structs, as their member type is the same
 * std::string as other text.
 */
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ai-records/JsonCodec.h"
#include "platform/FileUrl.h"
#include "store/DatabaseError.h"
#include "store/DatabaseValue.h"
#include "store/StoredDate.h"

namespace morlane {

// How one member type is stored in a column (the stored forms of every
// table): text as TEXT, integers and Booleans as INTEGER (0 or 1), doubles as
// REAL, dates as UTC text, text enumerations as their raw text, an absent
// optional as NULL. `decode` gets null when the row has no such column, and
// may move the value out.
template <class M>
struct ColumnCodec;

[[noreturn]] inline void throwColumnError(std::string_view column, std::string_view problem) {
    throw DatabaseError("column \"" + std::string(column) + "\": " + std::string(problem));
}

// Hands back a reference into the caller's value, not a copy, which is what lets the text and blob
// codecs move from it. After such a move the same value must not be decoded again.
inline DatabaseValue& requiredValue(DatabaseValue* value, std::string_view column) {
    if (!value) throwColumnError(column, "missing");
    if (isNull(*value)) throwColumnError(column, "NULL where a value is required");
    return *value;
}

template <>
struct ColumnCodec<std::string> {
    static DatabaseValue encode(const std::string& value) { return value; }
    static std::string decode(DatabaseValue* value, std::string_view column) {
        if (auto text = std::get_if<std::string>(&requiredValue(value, column)))
            return std::move(*text);
        throwColumnError(column, "not a text");
    }
};

template <>
struct ColumnCodec<bool> {
    static DatabaseValue encode(bool value) { return std::int64_t{value ? 1 : 0}; }
    static bool decode(DatabaseValue* value, std::string_view column) {
        // Any non-zero integer reads as true, so a stored 2 decodes to true and would be written
        // back as 1.
        if (auto integer = std::get_if<std::int64_t>(&requiredValue(value, column)))
            return *integer != 0;
        throwColumnError(column, "not a Boolean");
    }
};

template <>
struct ColumnCodec<std::int64_t> {
    static DatabaseValue encode(std::int64_t value) { return value; }
    static std::int64_t decode(DatabaseValue* value, std::string_view column) {
        if (auto integer = std::get_if<std::int64_t>(&requiredValue(value, column)))
            return *integer;
        throwColumnError(column, "not an integer");
    }
};

template <>
struct ColumnCodec<double> {
    static DatabaseValue encode(double value) { return value; }
    static double decode(DatabaseValue* value, std::string_view column) {
        const auto& stored = requiredValue(value, column);
        if (auto real = std::get_if<double>(&stored)) return *real;
        // A whole number may be stored as INTEGER, so a stored 3 reads as 3.0 instead of failing.
        // Integers beyond 2^53 in magnitude may be rounded.
        if (auto integer = std::get_if<std::int64_t>(&stored)) return static_cast<double>(*integer);
        throwColumnError(column, "not a number");
    }
};

template <>
struct ColumnCodec<Date> {
    static DatabaseValue encode(Date value) { return storedDateText(value); }
    static Date decode(DatabaseValue* value, std::string_view column) {
        // Text that does not parse as a date falls through both tests to the same error as a value
        // that is not text.
        if (auto text = std::get_if<std::string>(&requiredValue(value, column)))
            if (auto date = dateFromStoredText(*text)) return *date;
        throwColumnError(column, "not a date");
    }
};

// Text that matches no enumerator throws and is not mapped to a default, so renaming a raw value
// makes rows stored under the old one undecodable.
template <RawValueEnum E>
struct ColumnCodec<E> {
    static DatabaseValue encode(E value) { return std::string(rawValue(value)); }
    static E decode(DatabaseValue* value, std::string_view column) {
        if (auto text = std::get_if<std::string>(&requiredValue(value, column)))
            if (auto decoded = fromRawValue<E>(*text)) return *decoded;
        throwColumnError(column, "not one of the known values");
    }
};

template <class T>
struct ColumnCodec<std::optional<T>> {
    static DatabaseValue encode(const std::optional<T>& value) {
        return value ? ColumnCodec<T>::encode(*value) : DatabaseValue{};
    }
    static std::optional<T> decode(DatabaseValue* value, std::string_view column) {
        // A missing column and a NULL both give none, but a present value of the wrong type still
        // throws in the inner codec.
        if (!value || isNull(*value)) return std::nullopt;
        return ColumnCodec<T>::decode(value, column);
    }
};

template <>
struct ColumnCodec<Bytes> {
    static DatabaseValue encode(const Bytes& value) { return value; }
    static Bytes decode(DatabaseValue* value, std::string_view column) {
        if (auto bytes = std::get_if<Bytes>(&requiredValue(value, column)))
            return std::move(*bytes);
        throwColumnError(column, "not a blob");
    }
};

// A URL kept as its absolute text; text that is not a URL is neither written
// nor read.
struct UrlColumn {
    static DatabaseValue encode(const std::optional<std::string>& url) {
        if (!url) return {};
        // Checked before writing too, so that no row is saved that `decode` would then refuse.
        if (!isWellFormedUrl(*url)) throw DatabaseError("not a URL: " + *url);
        return *url;
    }
    static std::optional<std::string> decode(DatabaseValue* value, std::string_view column) {
        auto text = ColumnCodec<std::optional<std::string>>::decode(value, column);
        if (text && !isWellFormedUrl(*text)) throwColumnError(column, "not a URL");
        return text;
    }
};

// The counterpart for a URL that must be present: the plain text codec underneath throws on a
// missing column or NULL, where UrlColumn gives none.
struct RequiredUrlColumn {
    static DatabaseValue encode(const std::string& url) {
        if (!isWellFormedUrl(url)) throw DatabaseError("not a URL: " + url);
        return url;
    }
    static std::string decode(DatabaseValue* value, std::string_view column) {
        auto text = ColumnCodec<std::string>::decode(value, column);
        if (!isWellFormedUrl(text)) throwColumnError(column, "not a URL");
        return text;
    }
};

}  // namespace morlane
