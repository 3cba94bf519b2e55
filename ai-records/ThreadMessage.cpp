/*
 * Converts the two tagged unions of a thread message to and from JSON: content items, and the
 * annotations within a text item. Both decoders read "type" first and let it choose the payload to
 * read. An annotation's payload comes from the same reader as its tag, whereas a content item's
 * sits under a key that repeats the tag.
 */
#include "ai-records/ThreadMessage.h"

namespace morlane {

namespace {

using Annotation = ThreadMessageContent::MessageText::Annotation;

// Marked `[[noreturn]]` so that the decoders may end in this call without returning a value.
[[noreturn]] void failInvalidType(CodingPath& path) {
    PathScope scope(path, "type");
    throwDataCorrupted(path, "Invalid type");
}

// The members both annotation kinds share, read in the service's order.
template <class Payload>
Payload readAnnotationPayload(const ObjectReader& in, std::string_view fileKey,
                              auto Payload::*fileMember) {
    // `type` is not read: its default already equals the tag the caller has matched.
    Payload payload;
    payload.endIndex = in.required<std::int64_t>("end_index");
    payload.startIndex = in.required<std::int64_t>("start_index");
    payload.text = in.required<std::string>("text");
    // The member pointer fixes the type to read. `payload.*fileMember` is an lvalue, so `decltype`
    // gives a reference, which has to be stripped first.
    payload.*fileMember = in.required<std::remove_cvref_t<decltype(payload.*fileMember)>>(fileKey);
    return payload;
}

template <class Payload>
Json writeAnnotationPayload(const Payload& payload, std::string_view fileKey, const auto& fileValue,
                            CodingPath& path) {
    ObjectWriter out(path);
    // Taken from the payload's own member, so the text stored there is what goes out, whichever
    // kind the payload is.
    out.write("type", payload.type);
    out.write("text", payload.text);
    out.write("start_index", payload.startIndex);
    out.write("end_index", payload.endIndex);
    out.write(fileKey, fileValue);
    return out.finish();
}

}  // namespace

bool ThreadMessageContent::operator==(const ThreadMessageContent& other) const {
    if (const auto* mine = message()) {
        const auto* theirs = other.message();
        // An image on the other side gives a null pointer here, which makes items of different
        // kinds unequal.
        return theirs != nullptr && mine->value == theirs->value;
    }
    const auto* theirs = other.file();
    return theirs != nullptr && file()->fileId == theirs->fileId;
}

Json Coding<Annotation>::encode(const Annotation& annotation, CodingPath& path) {
    if (const auto* filePath = annotation.path())
        return writeAnnotationPayload(*filePath, "file_path", filePath->filePath, path);
    // The variant has two kinds, so with `path()` null the citation is there to dereference.
    const auto& citation = *annotation.citation();
    return writeAnnotationPayload(citation, "file_citation", citation.fileCitation, path);
}

Annotation Coding<Annotation>::decode(const Json& json, CodingPath& path) {
    const ObjectReader in(json, path);
    const auto type = in.required<std::string>("type");
    if (type == "file_path")
        return Annotation::filePath(readAnnotationPayload<Annotation::FilePath>(
            in, "file_path", &Annotation::FilePath::filePath));
    if (type == "file_citation")
        return Annotation::fileCitation(readAnnotationPayload<Annotation::FileCitation>(
            in, "file_citation", &Annotation::FileCitation::fileCitation));
    failInvalidType(path);
}

Json Coding<ThreadMessageContent>::encode(const ThreadMessageContent& item, CodingPath& path) {
    ObjectWriter out(path);
    if (const auto* message = item.message()) {
        out.write("type", std::string("text"));
        out.write("text", *message);
    } else {
        out.write("type", std::string("image_file"));
        out.write("image_file", *item.file());
    }
    return out.finish();
}

ThreadMessageContent Coding<ThreadMessageContent>::decode(const Json& json, CodingPath& path) {
    const ObjectReader in(json, path);
    const auto type = in.required<std::string>("type");
    if (type == "text")
        return ThreadMessageContent::text(in.required<ThreadMessageContent::MessageText>("text"));
    if (type == "image_file")
        return ThreadMessageContent::image(
            in.required<ThreadMessageContent::ImageFile>("image_file"));
    // Reached for an unknown tag; a missing "type" has already failed in `required`.
    failInvalidType(path);
}

}  // namespace morlane
