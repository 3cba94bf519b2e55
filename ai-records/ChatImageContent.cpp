/*
 * Converts one content part to and from JSON, with a "type" tag that picks the form. Text and
 * remote images keep their string beside the tag, while a local image is read from disk and nested
 * under "image_url" as a base64 data URL. Decoding tells the two image forms apart by that nested
 * object, so a local part comes back holding the data URL, not the file URL it was built from.
 */
#include "ai-records/ChatImageContent.h"

#include "platform/Base64.h"
#include "platform/FileIO.h"
#include "platform/FileUrl.h"
#include "platform/MimeTypes.h"

namespace morlane {

namespace {

// The inline image object of a local image part. The service's default
// detail is not wanted: small images keep requests cheap.
struct ImageURL {
    std::string url;
    std::string detail = "low";
};

// The data-URL prefix for the file's kind, judged by its extension only.
std::string_view dataUrlPrefix(const std::string& url) {
    // The file's bytes are never inspected, so a PNG named photo.jpg is labelled image/jpeg. An
    // extension with no registered type matches none of the cases and throws like an unsupported
    // one.
    const auto type = MimeTypes::system().forExtension(pathExtension(url));
    if (type == "image/png") return "data:image/png;base64,";
    if (type == "image/jpeg") return "data:image/jpeg;base64,";
    if (type == "image/webp") return "data:image/webp;base64,";
    throw ChatContentError::notAllow();
}

std::string readUrl(const ObjectReader& in, std::string_view key) {
    std::string url = in.required<std::string>(key);
    if (!isWellFormedUrl(url)) {
        // The key joins the path only for the throw, so the error names this field and not the
        // object around it.
        PathScope scope(in.path(), key);
        throwDataCorrupted(in.path(), "Invalid URL string.");
    }
    return url;
}

}  // namespace

template <>
struct Coding<ImageURL> {
    // Being encode-only, detail is written but not read back: a decoded ImageURL keeps "low"
    // whatever the JSON held.
    static constexpr auto fields = std::make_tuple(
        field("url", &ImageURL::url), field("detail", &ImageURL::detail, FieldMode::encodeOnly));
};

Json Coding<ChatImageContent>::encode(const ChatImageContent& part, CodingPath& path) {
    ObjectWriter out(path);
    if (const auto* text = std::get_if<ChatImageContent::Text>(&part.value)) {
        out.write("type", std::string("text"));
        out.write("text", text->message);
    } else if (const auto* remote = std::get_if<ChatImageContent::ImageRemote>(&part.value)) {
        out.write("type", std::string("image_url"));
        out.write("url", remote->remote);
    } else {
        const auto& local = std::get<ChatImageContent::ImageLocal>(part.value).local;
        out.write("type", std::string("image_url"));
        // The type is settled before the read, so an unsupported file fails without being loaded.
        const std::string_view prefix = dataUrlPrefix(local);
        const Bytes bytes = readWholeFile(pathFromFileUrl(local));
        out.write("image_url", ImageURL{.url = std::string(prefix) + base64Encode(bytes)});
    }
    return out.finish();
}

ChatImageContent Coding<ChatImageContent>::decode(const Json& json, CodingPath& path) {
    const ObjectReader in(json, path);
    const auto type = in.required<std::string>("type");
    if (type == "text") return ChatImageContent::text(in.required<std::string>("text"));
    if (type != "image_url") {
        PathScope scope(path, "type");
        throwDataCorrupted(path, "Invalid type");
    }
    if (in.contains("image_url")) {
        const auto image = in.required<ImageURL>("image_url");
        // A nested URL that is not well formed is no error yet: control falls through to the
        // top-level "url", whose absence or bad form then fails the decode.
        if (isWellFormedUrl(image.url)) return ChatImageContent::imageLocal(image.url);
    }
    return ChatImageContent::imageRemote(readUrl(in, "url"));
}

}  // namespace morlane
