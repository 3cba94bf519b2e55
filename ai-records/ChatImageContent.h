#pragma once

#include <exception>
#include <string>
#include <variant>

#include "ai-records/JsonCodec.h"

namespace morlane {

// The error of a local image part whose file is not a PNG, JPEG or WebP image.
class ChatContentError : public std::exception {
public:
    enum class Code { notAllow };

    explicit ChatContentError(Code code = Code::notAllow) : code_(code) {}
    static ChatContentError notAllow() { return ChatContentError(Code::notAllow); }

    Code code() const noexcept { return code_; }
    const char* what() const noexcept override { return "Only jpg, png and webp allowed"; }
    bool operator==(const ChatContentError& other) const { return code_ == other.code_; }

private:
    Code code_;
};

// One part of a message's content: text, an image the service fetches from a
// URL, or a local image file sent inline as a base64 data URL.
struct ChatImageContent {
    enum class ImageType { png, jpeg, jpg, webp };

    struct Text {
        std::string message;
        bool operator==(const Text&) const = default;
    };
    struct ImageRemote {
        std::string remote;  // URL text
        bool operator==(const ImageRemote&) const = default;
    };
    struct ImageLocal {
        std::string local;  // file URL text (or, once decoded, any URL)
        bool operator==(const ImageLocal&) const = default;
    };

    std::variant<Text, ImageRemote, ImageLocal> value;

    static ChatImageContent text(std::string message) { return {Text{std::move(message)}}; }
    static ChatImageContent imageRemote(std::string remote) {
        return {ImageRemote{std::move(remote)}};
    }
    static ChatImageContent imageLocal(std::string local) { return {ImageLocal{std::move(local)}}; }

    bool operator==(const ChatImageContent&) const = default;
};

template <>
struct RawValues<ChatImageContent::ImageType> {
    using T = ChatImageContent::ImageType;
    static constexpr std::array values = {
        std::pair{T::png, std::string_view("png")},
        std::pair{T::jpeg, std::string_view("jpeg")},
        std::pair{T::jpg, std::string_view("jpg")},
        std::pair{T::webp, std::string_view("webp")},
    };
};

template <>
struct Coding<ChatImageContent> {
    // A local image is read and inlined here; fails with ChatContentError or
    // the file's FileError before any JSON is produced.
    static Json encode(const ChatImageContent& part, CodingPath& path);
    static ChatImageContent decode(const Json& json, CodingPath& path);
};

}  // namespace morlane
