#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

namespace morlane {

// Why a new file could not be saved: the step that failed, the path it
// failed on and the system's error number.
class NewFileError : public std::runtime_error {
public:
    enum class Step {
        folder,  // the folder is missing and cannot be made, or is no folder
        write,   // the bytes could not be written into the folder
        name,    // no free name could be taken
    };

    NewFileError(Step step, std::filesystem::path path, int errorNumber);

    Step step() const noexcept { return step_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    int errorNumber() const noexcept { return errorNumber_; }

private:
    Step step_;
    std::filesystem::path path_;
    int errorNumber_;
};

// Gives the n-th name to try for a new file: 0 is the name wanted, the
// later ones tell it apart ("name (1).ext", …).
using NewFileCandidate = std::function<std::string(int number)>;

// A new file being written: a hidden temporary file in its folder that takes
// its name only when keep() is called, so the name never shows a partial
// file. Bytes may come in any number of writes (a download as it arrives).
// Whatever was written and not kept is removed: by discard(), or when the
// object goes. Not for use from two threads at once.
class NewFile {
public:
    // Makes `folder` with its parents when missing and opens the temporary
    // file in it. Throws NewFileError (folder, write).
    explicit NewFile(std::filesystem::path folder);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Appends the bytes. Throws NewFileError (write); the file is then
    // already removed, and so it is for a write after keep() or discard().
    void write(std::span<const std::uint8_t> bytes);
    // Gives the file the first free candidate name; an existing file is
    // never replaced, not even one that appears while the bytes are written.
    // Returns the new file's path. Throws NewFileError (write, name); the
    // file is then already removed. Once only.
    std::filesystem::path keep(const NewFileCandidate& candidate);
    // Removes what was written; nothing happens once kept or discarded.
    void discard() noexcept;

private:
    [[noreturn]] void fail(NewFileError::Step step, int error);

    std::filesystem::path folder_;
    std::filesystem::path temporary_;
    int fd_ = -1;
};

// Saves `bytes` as a new file in `folder` through a NewFile: the folder is
// made when missing, the first free candidate name is taken, and on any
// failure nothing is left behind. Returns the path of the new file; throws
// NewFileError.
std::filesystem::path saveNewFile(const std::filesystem::path& folder,
                                  const NewFileCandidate& candidate,
                                  std::span<const std::uint8_t> bytes);

}  // namespace morlane
