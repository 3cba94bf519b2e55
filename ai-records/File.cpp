#include "ai-records/File.h"

#include <array>
#include <stdexcept>

#include "platform/Base64.h"
#include "platform/Console.h"
#include "platform/FileUrl.h"

namespace morlane {

namespace {

std::unique_ptr<InputStream> openLocalFile(const std::string& url) {
    return std::make_unique<FileInputStream>(pathFromFileUrl(url));
}

// Reads the source to its end in fixed chunks. A failed read fails the
// upload (after the console line): keeping the bytes read so far would send
// a truncated file as if it were whole.
Bytes readAll(InputStream& stream) {
    std::array<std::uint8_t, FileCreate::chunkSize> buffer{};
    Bytes data;
    // Room for the whole file at once, so a large one is not moved (and held
    // twice) while it grows, and for the headers of its upload's body.
    if (const auto size = stream.sizeHint()) data.reserve(*size + FileCreate::bodyRoom);
    for (;;) {
        const std::ptrdiff_t count = stream.read(buffer.data(), buffer.size());
        if (count < 0) {
            consoleLine("读取文件失败");
            throw FileCreateError::readFail();
        }
        if (count == 0) return data;
        data.insert(data.end(), buffer.begin(), buffer.begin() + count);
    }
}

}  // namespace

const char* FileCreateError::what() const noexcept {
    switch (code_) {
        case Code::createStreamFail:
            return "The file to upload could not be opened.";
        case Code::readFail:
            return "The file to upload could not be read to its end.";
    }
    return "The file to upload could not be read.";
}

std::string mimeTypeForUpload(const std::string& url, const MimeTypes& registry) {
    return registry.forExtension(pathExtension(url)).value_or("application/octet-stream");
}

FileCreate::FileCreate(std::string url, FilePurpose purpose)
    : FileCreate(std::move(url), purpose, openLocalFile) {}

FileCreate::FileCreate(std::string url, FilePurpose purpose, const UploadStreamOpener& openStream)
    : url_(std::move(url)), purpose_(purpose) {
    const std::unique_ptr<InputStream> stream = openStream(url_);
    // A source that exists but cannot be opened is as unusable as none.
    if (!stream || !stream->open()) throw FileCreateError::createStreamFail();
    data_ = readAll(*stream);
}

std::vector<MultipartFormDataEntry> FileCreate::entries(const MimeTypes& registry) const {
    return {
        MultipartFormDataEntry::file("file", lastPathComponent(url_), data_,
                                     mimeTypeForUpload(url_, registry)),
        MultipartFormDataEntry::string("purpose", std::string(rawValue(purpose_))),
    };
}

Bytes FileCreate::multipartEntries(const std::string& boundary) const {
    // The same body as entries() gives, without a copy of the file's bytes
    // in between: an upload holds the file and its body, nothing more.
    const std::string fileName = lastPathComponent(url_);
    const std::string contentType = mimeTypeForUpload(url_);
    const MultipartFormDataBodyBuilder purpose(
        boundary, {MultipartFormDataEntry::string("purpose", std::string(rawValue(purpose_)))});
    return purpose.build({"file", fileName, data_, contentType});
}

Bytes FileCreate::takeMultipartBody(const std::string& boundary) {
    if (taken_) throw std::logic_error("the upload's body was already taken");
    taken_ = true;
    const std::string fileName = lastPathComponent(url_);
    const std::string contentType = mimeTypeForUpload(url_);
    const MultipartFormDataBodyBuilder purpose(
        boundary, {MultipartFormDataEntry::string("purpose", std::string(rawValue(purpose_)))});
    return purpose.build({"file", fileName, {}, contentType}, std::move(data_));
}

Json Coding<FileCreate>::encode(const FileCreate& create, CodingPath& path) {
    ObjectWriter out(path);
    out.write("url", create.url());
    out.write("purpose", create.purpose());
    out.write("data", base64Encode(create.data()));
    return out.finish();
}

FileCreate Coding<FileCreate>::decode(const Json& json, CodingPath& path) {
    const ObjectReader in(json, path);
    auto url = in.required<std::string>("url");
    const auto purpose = in.required<FilePurpose>("purpose");
    auto data = base64Decode(in.required<std::string>("data"));
    if (!data) {
        PathScope scope(path, "data");
        throwDataCorrupted(path, "Encountered Data is not valid Base64.");
    }
    return FileCreate(std::move(url), purpose, std::move(*data));
}

}  // namespace morlane
