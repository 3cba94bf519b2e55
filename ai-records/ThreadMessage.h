#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ai-records/Chat.h"
#include "ai-records/JsonCodec.h"

namespace morlane {

// One content item of a thread message: text with its annotations, or an
// image naming an uploaded file. Written as {"type": …, <tag>: payload}.
struct ThreadMessageContent {
    struct ImageFile {
        std::string fileId;
    };

    struct MessageText {
        // A mark on a passage of the text. Unlike a content item, written as
        // one flat object: the payload's members sit beside "type".
        struct Annotation {
            struct FilePath {
                struct FilePathProperty {
                    std::string fileId;
                };

                std::string type = "file_path";  // fixed; never read from input
                std::string text;
                FilePathProperty filePath;
                std::int64_t startIndex = 0;
                std::int64_t endIndex = 0;
            };

            struct FileCitation {
                struct FileCitationProperty {
                    std::string fileId;
                    std::string quote;
                };

                std::string type = "file_citation";  // fixed; never read from input
                std::string text;
                FileCitationProperty fileCitation;
                std::int64_t startIndex = 0;
                std::int64_t endIndex = 0;
            };

            std::variant<FilePath, FileCitation> value;

            static Annotation filePath(FilePath path) { return {std::move(path)}; }
            static Annotation fileCitation(FileCitation citation) { return {std::move(citation)}; }

            const FilePath* path() const { return std::get_if<FilePath>(&value); }
            const FileCitation* citation() const { return std::get_if<FileCitation>(&value); }
            // The annotated passage, whichever the kind.
            const std::string& annotationText() const {
                return std::visit(
                    [](const auto& payload) -> const std::string& { return payload.text; }, value);
            }
        };

        std::string value;
        std::vector<Annotation> annotations;
    };

    std::variant<MessageText, ImageFile> value;

    static ThreadMessageContent text(MessageText message) { return {std::move(message)}; }
    static ThreadMessageContent image(ImageFile file) { return {std::move(file)}; }

    const MessageText* message() const { return std::get_if<MessageText>(&value); }
    const ImageFile* file() const { return std::get_if<ImageFile>(&value); }

    // Items compare by what a reader sees: the text of a text item (its
    // annotations aside) or the file of an image item.
    bool operator==(const ThreadMessageContent& other) const;
};

// One message of a thread.
struct ThreadMessage {
    std::string id;
    std::string object;
    std::int64_t createdAt = 0;
    std::string threadId;
    Chat::Role role = Chat::Role::user;
    std::vector<ThreadMessageContent> content;
    std::optional<std::string> assistantId;
    std::optional<std::string> runId;
    std::vector<std::string> fileIds;
};

// One page of a thread's messages. The list's "object" member is neither
// read nor written.
struct ThreadMessageDatas {
    std::vector<ThreadMessage> data;
    std::string firstId;
    std::string lastId;
    bool hasMore = false;
};

template <>
struct Coding<ThreadMessageContent::ImageFile> {
    static constexpr auto fields =
        std::make_tuple(field("file_id", &ThreadMessageContent::ImageFile::fileId));
};

template <>
struct Coding<ThreadMessageContent::MessageText::Annotation::FilePath::FilePathProperty> {
    using P = ThreadMessageContent::MessageText::Annotation::FilePath::FilePathProperty;
    static constexpr auto fields = std::make_tuple(field("file_id", &P::fileId));
};

template <>
struct Coding<ThreadMessageContent::MessageText::Annotation::FileCitation::FileCitationProperty> {
    using P = ThreadMessageContent::MessageText::Annotation::FileCitation::FileCitationProperty;
    static constexpr auto fields =
        std::make_tuple(field("file_id", &P::fileId), field("quote", &P::quote));
};

// Read on their own (not through an annotation), the payloads keep their
// fixed "type" whatever the input says.
template <>
struct Coding<ThreadMessageContent::MessageText::Annotation::FilePath> {
    using P = ThreadMessageContent::MessageText::Annotation::FilePath;
    static constexpr auto fields =
        std::make_tuple(field("type", &P::type, FieldMode::encodeOnly), field("text", &P::text),
                        field("file_path", &P::filePath), field("start_index", &P::startIndex),
                        field("end_index", &P::endIndex));
};

template <>
struct Coding<ThreadMessageContent::MessageText::Annotation::FileCitation> {
    using P = ThreadMessageContent::MessageText::Annotation::FileCitation;
    static constexpr auto fields =
        std::make_tuple(field("type", &P::type, FieldMode::encodeOnly), field("text", &P::text),
                        field("file_citation", &P::fileCitation),
                        field("start_index", &P::startIndex), field("end_index", &P::endIndex));
};

template <>
struct Coding<ThreadMessageContent::MessageText::Annotation> {
    using A = ThreadMessageContent::MessageText::Annotation;
    static Json encode(const A& annotation, CodingPath& path);
    // Fails with "Invalid type" at "type" for any tag but the two.
    static A decode(const Json& json, CodingPath& path);
};

template <>
struct Coding<ThreadMessageContent::MessageText> {
    using T = ThreadMessageContent::MessageText;
    static constexpr auto fields =
        std::make_tuple(field("value", &T::value), field("annotations", &T::annotations));
};

template <>
struct Coding<ThreadMessageContent> {
    static Json encode(const ThreadMessageContent& item, CodingPath& path);
    // Fails with "Invalid type" at "type" for any tag but the two.
    static ThreadMessageContent decode(const Json& json, CodingPath& path);
};

template <>
struct Coding<ThreadMessage> {
    using M = ThreadMessage;
    static constexpr auto fields = std::make_tuple(
        field("id", &M::id), field("object", &M::object), field("created_at", &M::createdAt),
        field("thread_id", &M::threadId), field("role", &M::role), field("content", &M::content),
        field("assistant_id", &M::assistantId), field("run_id", &M::runId),
        field("file_ids", &M::fileIds));
};

template <>
struct Coding<ThreadMessageDatas> {
    using D = ThreadMessageDatas;
    static constexpr auto fields =
        std::make_tuple(field("data", &D::data), field("first_id", &D::firstId),
                        field("last_id", &D::lastId), field("has_more", &D::hasMore));
};

}  // namespace morlane
