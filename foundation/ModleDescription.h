#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace morlane {

// A record that can describe itself for debugging: its type name and one
// line per stored property. It adopts the description by naming itself and
// listing its properties, in declaration order:
//
//     static constexpr std::string_view modleTypeName = "Point";
//     static constexpr auto modleProperties =
//         std::make_tuple(describedProperty("x", &Point::x), describedProperty("y", &Point::y));
template <class Record, class Value>
struct DescribedProperty {
    std::string_view label;
    Value Record::*member;
};

template <class Record, class Value>
constexpr DescribedProperty<Record, Value> describedProperty(std::string_view label,
                                                             Value Record::*member) {
    return {label, member};
}

template <class T>
concept ModleDescription = requires {
    { T::modleTypeName } -> std::convertible_to<std::string_view>;
    T::modleProperties;
};

// A value in its default textual form: numbers in decimal, text unquoted,
// true and false, "nil" for an empty optional, lists in brackets, records
// by their own description.
template <class T>
std::string describedValue(const T& value);

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

}  // namespace detail

// The description: the type name, " : " and a line break; " - label = value "
// and a line break per property (properties without a label are left out);
// one more line break.
template <ModleDescription T>
std::string modleDescription(const T& record) {
    std::string out = std::string(T::modleTypeName) + " : \n";
    std::apply(
        [&](const auto&... property) {
            ((property.label.empty()
                  ? void()
                  : void(out += " - " + std::string(property.label) + " = " +
                                describedValue(record.*(property.member)) + " \n")),
             ...);
        },
        T::modleProperties);
    return out + "\n";
}

template <class T>
std::string describedValue(const T& value) {
    if constexpr (std::same_as<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::floating_point<T>) {
        // The shortest text that reads back as the same value.
        char buffer[64];
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    } else if constexpr (std::convertible_to<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (detail::IsOptional<T>::value) {
        return value ? describedValue(*value) : "nil";
    } else if constexpr (detail::IsVector<T>::value) {
        std::string out = "[";
        for (std::size_t i = 0; i < value.size(); ++i)
            out += (i ? ", " : "") + describedValue(value[i]);
        return out + "]";
    } else if constexpr (ModleDescription<T>) {
        return modleDescription(value);
    } else {
        std::ostringstream out;
        out << value;
        return out.str();
    }
}

}  // namespace morlane
