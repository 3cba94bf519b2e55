#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai-records/JsonCodec.h"
#include "ai-records/MultipartFormData.h"
#include "platform/Bytes.h"
#include "platform/FileIO.h"
#include "platform/MimeTypes.h"

namespace morlane {

// What the service is to use an uploaded file for.
enum class FilePurpose { fineTune, fineTuneResults, assistants, assistantsOutput };

template <>
struct RawValues<FilePurpose> {
    static constexpr std::array values = {
        std::pair{FilePurpose::fineTune, std::string_view("fine-tune")},
        std::pair{FilePurpose::fineTuneResults, std::string_view("fine-tune-results")},
        std::pair{FilePurpose::assistants, std::string_view("assistants")},
        std::pair{FilePurpose::assistantsOutput, std::string_view("assistants_output")},
    };
};

// Why an upload could not be built.
class FileCreateError : public std::exception {
public:
    enum class Code {
        createStreamFail,  // the file could not be opened for reading
        readFail,          // reading stopped part way; the bytes would be incomplete
    };

    explicit FileCreateError(Code code) : code_(code) {}
    static FileCreateError createStreamFail() { return FileCreateError(Code::createStreamFail); }
    static FileCreateError readFail() { return FileCreateError(Code::readFail); }

    Code code() const noexcept { return code_; }
    const char* what() const noexcept override;
    bool operator==(const FileCreateError& other) const { return code_ == other.code_; }

private:
    Code code_;
};

// Opens the byte source of an upload's file, given its URL text; null when
// no source can be made for it.
using UploadStreamOpener = std::function<std::unique_ptr<InputStream>(const std::string& url)>;

// The MIME type sent with a file: the registry's type for the URL's
// extension, else "application/octet-stream".
std::string mimeTypeForUpload(const std::string& url,
                              const MimeTypes& registry = MimeTypes::system());

// A file upload. The whole file is read when the upload is built, so later
// changes on disk do not reach it. `multipartEntries` lays out a body beside
// the bytes (a second copy); `takeMultipartBody` lays it out in their own
// buffer, which the read leaves room in for the headers.
class FileCreate {
public:
    static constexpr std::size_t chunkSize = 1024;
    // Room past the bytes of a file read for the headers of its body: a
    // name of 255 bytes percent-encoded whole, a long content type and the
    // boundaries fit.
    static constexpr std::size_t bodyRoom = 4096;

    // Reads the local file at `url` (file URL or absolute path). Throws
    // FileCreateError: createStreamFail when it cannot be opened, readFail
    // (after the console line "读取文件失败") when a read fails.
    FileCreate(std::string url, FilePurpose purpose);
    // The same, reading through a byte source of the caller's.
    FileCreate(std::string url, FilePurpose purpose, const UploadStreamOpener& openStream);

    const std::string& url() const { return url_; }
    FilePurpose purpose() const { return purpose_; }
    const Bytes& data() const { return data_; }

    // The file part, then the "purpose" part.
    std::vector<MultipartFormDataEntry> entries(
        const MimeTypes& registry = MimeTypes::system()) const;
    // The whole multipart body for the client's boundary.
    Bytes multipartEntries(const std::string& boundary) const;
    // The same body, made from the bytes themselves: the upload is empty
    // afterwards. Taking it twice throws std::logic_error (a second request
    // would send an empty file as if it were the file).
    Bytes takeMultipartBody(const std::string& boundary);

private:
    friend struct Coding<FileCreate>;
    FileCreate(std::string url, FilePurpose purpose, Bytes data)
        : url_(std::move(url)), purpose_(purpose), data_(std::move(data)) {}

    std::string url_;
    FilePurpose purpose_;
    Bytes data_;
    bool taken_ = false;
};

static_assert(MultipartFormDataBodyEncodable<FileCreate>);

template <>
struct Coding<FileCreate> {
    // "data" is Base64 text.
    static Json encode(const FileCreate& create, CodingPath& path);
    static FileCreate decode(const Json& json, CodingPath& path);
};

// An empty request record: writes "{}" and reads from any JSON value.
struct FileQuery {};

template <>
struct Coding<FileQuery> {
    static Json encode(const FileQuery&, CodingPath&) { return Json::object(); }
    static FileQuery decode(const Json&, CodingPath&) { return {}; }
};

// The codec refuses a null before it asks a record's coding; a FileQuery
// takes nothing from its input, null included.
template <>
inline FileQuery decodeValue<FileQuery>(const Json&, CodingPath&) {
    return {};
}

// The service's record of an uploaded file. `purpose` stays plain text: the
// service may report purposes this client does not know.
struct FileResult {
    std::string id;
    std::string object;
    std::int64_t bytes = 0;
    std::int64_t createdAt = 0;
    std::string filename;
    std::string purpose;
};

template <>
struct Coding<FileResult> {
    using R = FileResult;
    static constexpr auto fields =
        std::make_tuple(field("id", &R::id), field("object", &R::object), field("bytes", &R::bytes),
                        field("created_at", &R::createdAt), field("filename", &R::filename),
                        field("purpose", &R::purpose));
};

}  // namespace morlane
