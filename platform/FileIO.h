#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/Bytes.h"

namespace morlane {

// The platform's file-reading error: what went wrong and with which file.
class FileError : public std::runtime_error {
public:
    enum class Code { notFound, permissionDenied, notAFile, readFailed };

    FileError(Code code, std::filesystem::path path);

    Code code() const noexcept { return code_; }
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    Code code_;
    std::filesystem::path path_;
};

// Reads a whole file in one piece; throws FileError.
Bytes readWholeFile(const std::filesystem::path& path);

// A source of bytes read in chunks. Reading follows the POSIX convention:
// a positive count of bytes read, 0 at the end, negative on a read error.
class InputStream {
public:
    virtual ~InputStream() = default;
    virtual bool open() = 0;
    virtual std::ptrdiff_t read(std::uint8_t* buffer, std::size_t capacity) = 0;
    // How many bytes an opened source expects to give, when it knows; a
    // reader may make room for them at once. Reading still goes to the end.
    virtual std::optional<std::size_t> sizeHint() const { return std::nullopt; }
};

class FileInputStream final : public InputStream {
public:
    explicit FileInputStream(std::filesystem::path path);
    bool open() override;
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t capacity) override;
    std::optional<std::size_t> sizeHint() const override;

private:
    std::filesystem::path path_;
    std::ifstream stream_;
};

}  // namespace morlane
