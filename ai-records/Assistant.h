/*
 * Holds the records exchanged with the AI service about assistants and the files attached to them,
 * together with the tables that map their members to JSON keys. A request record is filled in by
 * the caller and encoded through its Coding table; an answer is decoded through the table of its
 * result record. The records hold plain data and check nothing themselves. Adding a member takes
 * two steps, the struct and its table, because a member missing from the table is not carried in
 * the JSON.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ai-records/AssistantTool.h"
#include "ai-records/JsonCodec.h"

namespace morlane {

// The body that creates an assistant. Tools, file ids and metadata are always
// written, "[]" and "{}" when empty.
struct AssistantCreate {
    std::string model;
    std::string name;
    std::string instructions;
    std::optional<std::string> description;
    std::vector<AssistantTool> tools;
    std::vector<std::string> fileIds;
    std::map<std::string, std::string> metadata;

    // Tools compare by kind only, since AssistantTool's own equality looks no further: two bodies
    // whose single function tools declare "a" and "b" are equal if the rest matches. Don't use
    // this to detect an edited function declaration.
    bool operator==(const AssistantCreate&) const = default;
};

// The body that updates an assistant; the assistant's id travels in the path.
struct AssistantUpdate {
    std::string model;
    std::string name;
    std::string instructions;
    std::optional<std::string> description;
    // Tools, file ids and metadata are plain containers, not optionals, so an update cannot say
    // "not given": one left at its defaults still writes "[]" and "{}".
    std::vector<AssistantTool> tools;
    std::vector<std::string> fileIds;
    std::map<std::string, std::string> metadata;

    bool operator==(const AssistantUpdate&) const = default;
};

// An assistant as the service returns it.
struct AssistantResult {
    std::string id;
    std::string object;
    // Carried as the bare whole number of "created_at", with no conversion to a date type; 0 until
    // it is set.
    std::int64_t createdAt = 0;
    std::string model;
    std::string name;
    std::string instructions;
    std::optional<std::string> description;
    std::vector<AssistantTool> tools;
    std::vector<std::string> fileIds;
    std::map<std::string, std::string> metadata;

    // Tools count by kind here too, so two results can be equal although their function
    // declarations differ.
    bool operator==(const AssistantResult&) const = default;
};

struct AssistantResultDelete {
    std::string id;
    std::string object;
    bool deleted = false;

    bool operator==(const AssistantResultDelete&) const = default;
};

// Attaches an uploaded file to an assistant.
struct AssistantFileCreate {
    std::string fileId;

    bool operator==(const AssistantFileCreate&) const = default;
};

struct AssistantFileResult {
    std::string id;
    std::string object;
    std::int64_t createdAt = 0;
    std::string assistantId;

    bool operator==(const AssistantFileResult&) const = default;
};

struct AssistantFileResultDelete {
    std::string id;
    std::string object;
    bool deleted = false;

    bool operator==(const AssistantFileResultDelete&) const = default;
};

// Create and update bodies share one key table.
template <class A>
struct AssistantBodyCoding {
    // The member pointers are taken from A, so a record using this table needs members with
    // exactly these names. A key changed here changes both the create and the update body;
    // fileIds, for example, travels as "file_ids".
    static constexpr auto fields = std::make_tuple(
        field("model", &A::model), field("name", &A::name), field("instructions", &A::instructions),
        field("description", &A::description), field("tools", &A::tools),
        field("file_ids", &A::fileIds), field("metadata", &A::metadata));
};

template <>
struct Coding<AssistantCreate> : AssistantBodyCoding<AssistantCreate> {};

template <>
struct Coding<AssistantUpdate> : AssistantBodyCoding<AssistantUpdate> {};

template <>
struct Coding<AssistantResult> {
    using R = AssistantResult;
    // Repeats the seven body keys and adds "id", "object" and "created_at". It does not build on
    // AssistantBodyCoding, so a key renamed there has to be renamed here as well.
    static constexpr auto fields = std::make_tuple(
        field("id", &R::id), field("object", &R::object), field("created_at", &R::createdAt),
        field("model", &R::model), field("name", &R::name), field("instructions", &R::instructions),
        field("description", &R::description), field("tools", &R::tools),
        field("file_ids", &R::fileIds), field("metadata", &R::metadata));
};

template <>
struct Coding<AssistantResultDelete> {
    using R = AssistantResultDelete;
    static constexpr auto fields = std::make_tuple(field("id", &R::id), field("object", &R::object),
                                                   field("deleted", &R::deleted));
};

template <>
struct Coding<AssistantFileCreate> {
    // A file id of "f1" gives {"file_id":"f1"}; the assistant it is attached to is not part of
    // this body.
    static constexpr auto fields = std::make_tuple(field("file_id", &AssistantFileCreate::fileId));
};

template <>
struct Coding<AssistantFileResult> {
    using R = AssistantFileResult;
    static constexpr auto fields =
        std::make_tuple(field("id", &R::id), field("object", &R::object),
                        field("created_at", &R::createdAt), field("assistant_id", &R::assistantId));
};

template <>
struct Coding<AssistantFileResultDelete> {
    using R = AssistantFileResultDelete;
    static constexpr auto fields = std::make_tuple(field("id", &R::id), field("object", &R::object),
                                                   field("deleted", &R::deleted));
};

}  // namespace morlane
