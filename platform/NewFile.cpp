#include "platform/NewFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <tuple>
#include <utility>

#include "platform/Uuid.h"

namespace morlane {

namespace {

// Enough for any folder a user saves into; a folder full of one name's
// numbered copies beyond this has a problem of its own.
constexpr int maxCandidates = 10000;

std::string describe(NewFileError::Step step, const std::filesystem::path& path, int error) {
    const char* what = step == NewFileError::Step::folder  ? "The folder cannot be used"
                       : step == NewFileError::Step::write ? "The file cannot be written"
                                                           : "The file cannot be named";
    return std::string(what) + " (" + path.string() + "): " + std::strerror(error);
}

void ensureFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (std::filesystem::is_directory(folder)) return;
    throw NewFileError(NewFileError::Step::folder, folder, error ? error.value() : ENOTDIR);
}

// An open, empty, hidden file of a fresh name in the folder.
std::pair<std::filesystem::path, int> createTemporary(const std::filesystem::path& folder) {
    for (;;) {
        auto path = folder / (".morlane-" + makeUuidString() + ".part");
        // The mode before the user's umask, as for any file a program makes.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return {std::move(path), fd};
        if (errno != EEXIST) throw NewFileError(NewFileError::Step::write, folder, errno);
    }
}

// Writes everything; the error number of the first failure, else 0.
int writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

// Moves the temporary file to the name unless that name is taken: 0 done,
// else the error number (EEXIST: taken).
int takeName(const std::filesystem::path& temporary, const std::filesystem::path& name) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag: a hard link is made only where no name is.
    if (::link(temporary.c_str(), name.c_str()) != 0) return errno;
    ::unlink(temporary.c_str());
    return 0;
}

}  // namespace

NewFileError::NewFileError(Step step, std::filesystem::path path, int errorNumber)
    : std::runtime_error(describe(step, path, errorNumber)),
      step_(step),
      path_(std::move(path)),
      errorNumber_(errorNumber) {}

NewFile::NewFile(std::filesystem::path folder) : folder_(std::move(folder)) {
    ensureFolder(folder_);
    std::tie(temporary_, fd_) = createTemporary(folder_);
}

NewFile::~NewFile() {
    discard();
}

void NewFile::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) fail(NewFileError::Step::write, EBADF);
    if (const int error = writeAll(fd_, bytes); error != 0) fail(NewFileError::Step::write, error);
}

std::filesystem::path NewFile::keep(const NewFileCandidate& candidate) {
    // The bytes are not forced to the disk: a download can be fetched again,
    // and waiting for the disk would hold a large one up for seconds.
    const int closed = ::close(std::exchange(fd_, -1));
    if (closed != 0) fail(NewFileError::Step::write, errno);
    for (int number = 0; number < maxCandidates; ++number) {
        auto path = folder_ / candidate(number);
        const int error = takeName(temporary_, path);
        if (error == 0) {
            temporary_.clear();
            return path;
        }
        if (error != EEXIST) {
            discard();
            throw NewFileError(NewFileError::Step::name, path, error);
        }
    }
    discard();
    throw NewFileError(NewFileError::Step::name, folder_ / candidate(0), EEXIST);
}

void NewFile::discard() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

void NewFile::fail(NewFileError::Step step, int error) {
    auto path = temporary_;
    discard();
    throw NewFileError(step, std::move(path), error);
}

std::filesystem::path saveNewFile(const std::filesystem::path& folder,
                                  const NewFileCandidate& candidate,
                                  std::span<const std::uint8_t> bytes) {
    NewFile file(folder);
    file.write(bytes);
    return file.keep(candidate);
}

}  // namespace morlane
