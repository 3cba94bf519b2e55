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

// Saves `bytes` as a new file in `folder`, which is made with its parents
// when missing, under the first free candidate name; an existing file is
// never replaced, not even one that appears while the bytes are written.
// The bytes go to a hidden temporary file in the folder first, which then
// takes the name in one step, so the name never shows a partial file; on
// any failure nothing is left behind. Returns the path of the new file;
// throws NewFileError.
std::filesystem::path saveNewFile(const std::filesystem::path& folder,
                                  const NewFileCandidate& candidate,
                                  std::span<const std::uint8_t> bytes);

}  // namespace morlane
