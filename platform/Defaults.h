#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/Bytes.h"

namespace morlane {

// Every user-defaults key of the application starts with this.
inline constexpr std::string_view kDefaultsKeyPrefix = "com.veldarine.gpt.";

// A typed user-defaults key: its full key text and the value read when
// nothing (or a value of another type) is stored under it.
template <typename T>
struct DefaultsKey {
    std::string name;
    T defaultValue;
};

// A key named with the application's prefix: defaultsKey("fontSize", 13)
// is "com.veldarine.gpt.fontSize".
template <typename T>
DefaultsKey<T> defaultsKey(std::string_view shortName, T defaultValue) {
    return {std::string(kDefaultsKeyPrefix) + std::string(shortName), std::move(defaultValue)};
}

inline DefaultsKey<std::string> defaultsKey(std::string_view shortName, const char* defaultValue) {
    return defaultsKey<std::string>(shortName, defaultValue);
}

// The user's preferences store. Reads go to the store every time (nothing is
// cached by callers); writes are stored at once. Implementations are safe to
// use from any thread.
class Defaults {
public:
    using Value = std::variant<bool, std::int64_t, double, std::string, Bytes>;
    // The alternatives of `Value`, in its order, for reads that say what
    // they expect.
    enum class Kind { boolean, integer, real, text, data };
    static_assert(
        std::is_same_v<std::variant_alternative_t<std::size_t(Kind::data), Value>, Bytes>);

    virtual ~Defaults() = default;

    // The value stored under `key`, read as `kind`. Reads are typed because
    // not every store keeps types: a settings file hands numbers and flags
    // back as text, and only the reader knows that "13" is a font size. Such
    // a store converts to `kind` and gives nothing when the text is no such
    // value; a store that keeps types may return the value as stored, and
    // `get` then drops a value of another type.
    virtual std::optional<Value> read(const std::string& key, Kind kind) const = 0;
    virtual void write(const std::string& key, Value value) = 0;
    virtual void remove(const std::string& key) = 0;

    // The stored value, or the key's default when nothing usable is stored.
    template <typename T>
    T get(const DefaultsKey<T>& key) const {
        if (auto stored = read(key.name, kindOf<T>())) {
            if (auto value = convert<T>(*stored)) return *value;
        }
        return key.defaultValue;
    }

    template <typename T>
    void set(const DefaultsKey<T>& key, const T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            write(key.name, Value(value));
        } else if constexpr (std::is_integral_v<T>) {
            write(key.name, Value(static_cast<std::int64_t>(value)));
        } else if constexpr (std::is_floating_point_v<T>) {
            write(key.name, Value(static_cast<double>(value)));
        } else {
            write(key.name, Value(value));
        }
    }

private:
    template <typename T>
    static constexpr Kind kindOf() {
        if constexpr (std::is_same_v<T, bool>)
            return Kind::boolean;
        else if constexpr (std::is_integral_v<T>)
            return Kind::integer;
        else if constexpr (std::is_floating_point_v<T>)
            return Kind::real;
        else if constexpr (std::is_same_v<T, Bytes>)
            return Kind::data;
        else
            return Kind::text;
    }

    template <typename T>
    static std::optional<T> convert(const Value& stored) {
        if constexpr (std::is_same_v<T, bool>) {
            if (auto* b = std::get_if<bool>(&stored)) return *b;
        } else if constexpr (std::is_integral_v<T>) {
            // An integer that does not fit the key's type is as unusable as a
            // value of another type.
            if (auto* i = std::get_if<std::int64_t>(&stored)) {
                if (std::in_range<T>(*i)) return static_cast<T>(*i);
            }
        } else if constexpr (std::is_floating_point_v<T>) {
            if (auto* d = std::get_if<double>(&stored)) return static_cast<T>(*d);
            if (auto* i = std::get_if<std::int64_t>(&stored)) return static_cast<T>(*i);
        } else {
            if (auto* v = std::get_if<T>(&stored)) return *v;
        }
        return std::nullopt;
    }
};

}  // namespace morlane
