/*
 * Describes functions offered to the model, the JSON Schema of their parameters, and the calls
 * that come back. A declaration owns one top-level schema, whose properties may hold array items,
 * whose own properties may nest further. RawValues gives the spelling of the schema types, and the
 * Coding tables at the end tie members to JSON keys. The three schema levels are separate types
 * with different sets of keywords, so a keyword added to one does not appear in the others.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ai-records/Indirect.h"
#include "ai-records/JsonCodec.h"

namespace morlane {

// The parameter schema of a function the model may call: the subset of JSON
// Schema the service understands.
struct JSONSchema {
    enum class JSONType { integer, string, boolean, array, object, number, null };

    // Declared ahead because the two types refer to each other: a Property may hold Items, and
    // Items holds a map of Property. An array of objects with array members can therefore nest to
    // any depth.
    struct Items;

    struct Property {
        // Starts as object, so a property meant as text, a number or an array must set its type
        // explicitly.
        JSONType type = JSONType::object;
        std::optional<std::string> description;
        std::optional<std::string> format;
        // Items is still incomplete at this point, and std::optional needs a complete type to
        // store inline; Indirect stands between them to break the cycle.
        std::optional<Indirect<Items>> items;
        std::optional<std::vector<std::string>> required;
        std::optional<std::string> pattern;
        // Constants and enum choices are held as strings at all three levels, so a numeric
        // constant such as 3 could only be given as the text "3".
        std::optional<std::string> constValue;
        std::optional<std::vector<std::string>> enumValues;
        // Whole numbers only, unlike the bounds below: a minimum of 0.5 fits, a step of 0.5 does
        // not.
        std::optional<std::int64_t> multipleOf;
        std::optional<double> minimum;
        std::optional<double> maximum;
        std::optional<std::int64_t> minItems;
        std::optional<std::int64_t> maxItems;
        std::optional<bool> uniqueItems;

        bool operator==(const Property&) const = default;
    };

    // Has "properties" but no "items", the reverse of Property. An array of objects can be
    // described, while an array directly inside an array cannot state the type of its inner
    // elements.
    struct Items {
        JSONType type = JSONType::object;
        std::optional<std::map<std::string, Property>> properties;
        std::optional<std::string> pattern;
        std::optional<std::string> constValue;
        std::optional<std::vector<std::string>> enumValues;
        std::optional<std::int64_t> multipleOf;
        std::optional<double> minimum;
        std::optional<double> maximum;
        std::optional<std::int64_t> minItems;
        std::optional<std::int64_t> maxItems;
        std::optional<bool> uniqueItems;

        bool operator==(const Items&) const = default;
    };

    JSONType type = JSONType::object;
    std::optional<std::map<std::string, Property>> properties;
    // Names of the properties a call must supply, as plain strings separate from the map: a
    // mandatory "city" needs an entry in properties and its name here.
    std::optional<std::vector<std::string>> required;
    std::optional<std::string> pattern;
    std::optional<std::string> constValue;
    std::optional<std::vector<std::string>> enumValues;
    std::optional<std::int64_t> multipleOf;
    // Whole numbers at the top level; properties and items take fractions.
    std::optional<std::int64_t> minimum;
    std::optional<std::int64_t> maximum;

    // Lists compare in order, so required {"a", "b"} and {"b", "a"} make two schemas unequal
    // although they demand the same properties.
    bool operator==(const JSONSchema&) const = default;
};

// A function offered to the model.
struct ChatFunctionDeclaration {
    std::string name;
    std::string description;
    JSONSchema parameters;

    bool operator==(const ChatFunctionDeclaration&) const = default;
};

// A call of a function, as a message or a stream delta carries it.
struct ChatFunctionCall {
    std::optional<std::string> name;
    // Kept as text and not parsed here, so a piece that is not yet complete JSON can be held too.
    std::optional<std::string> arguments;

    bool operator==(const ChatFunctionCall&) const = default;
};

// Same shape as ChatFunctionCall; part of the API surface only.
struct ChatQueryFunctionCall {
    std::optional<std::string> name;
    std::optional<std::string> arguments;

    bool operator==(const ChatQueryFunctionCall&) const = default;
};

template <>
struct RawValues<JSONSchema::JSONType> {
    using T = JSONSchema::JSONType;
    // Pairs each JSONType with its schema spelling; a new enumerator needs a pair here. The last
    // one is the string "null" naming a type, not a JSON null.
    static constexpr std::array values = {
        std::pair{T::integer, std::string_view("integer")},
        std::pair{T::string, std::string_view("string")},
        std::pair{T::boolean, std::string_view("boolean")},
        std::pair{T::array, std::string_view("array")},
        std::pair{T::object, std::string_view("object")},
        std::pair{T::number, std::string_view("number")},
        std::pair{T::null, std::string_view("null")},
    };
};

template <>
struct Coding<JSONSchema::Property> {
    using P = JSONSchema::Property;
    // const and enum are C++ keywords, which is why the members are called constValue and
    // enumValues while the keys keep the schema's words. A string property limited to "a" and "b"
    // has "type":"string" and "enum":["a","b"].
    static constexpr auto fields = std::make_tuple(
        field("type", &P::type), field("description", &P::description), field("format", &P::format),
        field("items", &P::items), field("required", &P::required), field("pattern", &P::pattern),
        field("const", &P::constValue), field("enum", &P::enumValues),
        field("multipleOf", &P::multipleOf), field("minimum", &P::minimum),
        field("maximum", &P::maximum), field("minItems", &P::minItems),
        field("maxItems", &P::maxItems), field("uniqueItems", &P::uniqueItems));
};

template <>
struct Coding<JSONSchema::Items> {
    using I = JSONSchema::Items;
    static constexpr auto fields = std::make_tuple(
        field("type", &I::type), field("properties", &I::properties), field("pattern", &I::pattern),
        field("const", &I::constValue), field("enum", &I::enumValues),
        field("multipleOf", &I::multipleOf), field("minimum", &I::minimum),
        field("maximum", &I::maximum), field("minItems", &I::minItems),
        field("maxItems", &I::maxItems), field("uniqueItems", &I::uniqueItems));
};

template <>
struct Coding<JSONSchema> {
    using S = JSONSchema;
    // These bounds point at whole-number members, whereas the same keys in the two tables above
    // point at doubles.
    static constexpr auto fields =
        std::make_tuple(field("type", &S::type), field("properties", &S::properties),
                        field("required", &S::required), field("pattern", &S::pattern),
                        field("const", &S::constValue), field("enum", &S::enumValues),
                        field("multipleOf", &S::multipleOf), field("minimum", &S::minimum),
                        field("maximum", &S::maximum));
};

template <>
struct Coding<ChatFunctionDeclaration> {
    using D = ChatFunctionDeclaration;
    // Also the payload of a function tool in AssistantTool, whose JSON is stored as well as sent,
    // so renaming a key here affects saved tool lists too.
    static constexpr auto fields =
        std::make_tuple(field("name", &D::name), field("description", &D::description),
                        field("parameters", &D::parameters));
};

template <>
struct Coding<ChatFunctionCall> {
    static constexpr auto fields = std::make_tuple(
        field("name", &ChatFunctionCall::name), field("arguments", &ChatFunctionCall::arguments));
};

template <>
struct Coding<ChatQueryFunctionCall> {
    static constexpr auto fields =
        std::make_tuple(field("name", &ChatQueryFunctionCall::name),
                        field("arguments", &ChatQueryFunctionCall::arguments));
};

}  // namespace morlane
