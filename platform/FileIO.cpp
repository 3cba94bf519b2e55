/*
 * Reads files in two ways: readWholeFile collects everything in memory and throws a FileError on
 * failure, while FileInputStream hands out chunks and reports failure through its return values. A
 * FileInputStream must be opened before it is read; sizeHint asks the file system by path and does
 * not need the open stream.
 */
#include "platform/FileIO.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace morlane {

namespace {

std::string describe(FileError::Code code) {
    switch (code) {
        case FileError::Code::notFound:
            return "The file doesn't exist.";
        case FileError::Code::permissionDenied:
            return "You don't have permission to read the file.";
        case FileError::Code::notAFile:
            return "The item is not a regular file.";
        case FileError::Code::readFailed:
            return "The file couldn't be read.";
    }
    return "The file couldn't be read.";
}

FileError::Code codeForErrno(int error) {
    switch (error) {
        case ENOENT:
        // ENOTDIR means that a part of the path meant as a folder is something else, so no file
        // can exist there.
        case ENOTDIR:
            return FileError::Code::notFound;
        case EACCES:
        case EPERM:
            return FileError::Code::permissionDenied;
        case EISDIR:
            return FileError::Code::notAFile;
        default:
            return FileError::Code::readFailed;
    }
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// The base class is initialised first, so the message is built from path before path_ takes it
// over by move.
FileError::FileError(Code code, std::filesystem::path path)
    : std::runtime_error(describe(code) + " (" + path.string() + ")"),
      code_(code),
      path_(std::move(path)) {}

Bytes readWholeFile(const std::filesystem::path& path) {
    std::error_code ec;
    // On Linux fopen can open a directory for reading and only the read fails, so directories are
    // refused beforehand. An error of the check itself is ignored, and fopen then reports the
    // cause.
    if (std::filesystem::is_directory(path, ec)) throw FileError(FileError::Code::notAFile, path);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw FileError(codeForErrno(errno), path);
    Bytes out;
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
        out.insert(out.end(), chunk, chunk + n);
        // A short count means the end or an error, and ferror tells them apart. A file of exactly
        // 65536 bytes needs a second pass, which reads 0.
        if (n < sizeof chunk) {
            if (std::ferror(file.get())) throw FileError(FileError::Code::readFailed, path);
            break;
        }
    }
    return out;
}

FileInputStream::FileInputStream(std::filesystem::path path) : path_(std::move(path)) {}

bool FileInputStream::open() {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path_, ec)) return false;
    stream_.open(path_, std::ios::binary);
    return stream_.is_open();
}

std::optional<std::size_t> FileInputStream::sizeHint() const {
    std::error_code error;
    const auto size = std::filesystem::file_size(path_, error);
    if (error) return std::nullopt;
    return static_cast<std::size_t>(size);
}

std::ptrdiff_t FileInputStream::read(std::uint8_t* buffer, std::size_t capacity) {
    if (!stream_.is_open()) return -1;
    stream_.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(capacity));
    // Reaching the end sets the fail and eof bits but not bad, so a last partial chunk still
    // counts. With a capacity of 8, a file of 10 bytes gives 8, then 2, then 0.
    if (stream_.bad()) return -1;
    return static_cast<std::ptrdiff_t>(stream_.gcount());
}

}  // namespace morlane
