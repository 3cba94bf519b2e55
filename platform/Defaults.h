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

    virtual ~Defaults() = default;

    virtual std::optional<Value> read(const std::string& key) const = 0;
    virtual void write(const std::string& key, Value value) = 0;
    virtual void remove(const std::string& key) = 0;

    // The stored value, or the key's default when nothing usable is stored.
    template <typename T>
    T get(const DefaultsKey<T>& key) const {
        if (auto stored = read(key.name)) {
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
