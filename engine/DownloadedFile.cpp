/*
 * Streams a download into a temporary file and gives it a final name at the end. Writing and
 * keeping both go through the same lazy opening step, so neither needs a call before it. Failures
 * of the file layer are caught at each step and rethrown as one user-facing error.
 */
#include "engine/DownloadedFile.h"

#include <cstring>

#include "engine/DownloadFileName.h"
#include "foundation/LocalizedText.h"

namespace morlane {

namespace {

[[noreturn]] void throwSaveError(const NewFileError& error, const std::filesystem::path& folder) {
    // The temporary file's own name means nothing to the user: a failed
    // write is told as the folder's.
    const bool ofFolder = error.step() != NewFileError::Step::name;
    const LocalizedText& text = error.step() == NewFileError::Step::folder
                                    ? LocalizedText::downloadFolderUnavailable
                                    : LocalizedText::downloadSaveFailed;
    // Only a failure at the naming step reports the error's own path.
    const auto path = ofFolder ? folder : error.path();
    throw DownloadSaveError(text.value() + " " + path.string() + " (" +
                            std::strerror(error.errorNumber()) + ")");
}

}  // namespace

DownloadedFileWriter::DownloadedFileWriter(std::filesystem::path folder, ChatMessageFile file)
    : folder_(std::move(folder)), file_(std::move(file)) {}

void DownloadedFileWriter::open() {
    // Later calls reuse the one file. If construction throws, the optional stays empty, so another
    // call tries again.
    if (newFile_) return;
    try {
        newFile_.emplace(folder_);
    } catch (const NewFileError& error) {
        throwSaveError(error, folder_);
    }
}

void DownloadedFileWriter::write(std::span<const std::uint8_t> bytes) {
    open();
    try {
        newFile_->write(bytes);
    } catch (const NewFileError& error) {
        throwSaveError(error, folder_);
    }
}

std::filesystem::path DownloadedFileWriter::keep(std::chrono::system_clock::time_point now) {
    // A download that brought no bytes has not opened anything yet, and newFile_ is dereferenced
    // below.
    open();
    const DownloadFileName name(file_, downloadStamp(now));
    try {
        // For report.csv, number 0 gives the stamp and "_report.csv", number 1 the stamp and
        // "_report (1).csv".
        return newFile_->keep([&](int number) { return name.candidate(number); });
    } catch (const NewFileError& error) {
        throwSaveError(error, folder_);
    }
}

void DownloadedFileWriter::discard() noexcept {
    if (newFile_) newFile_->discard();
}

std::filesystem::path saveDownloadedFile(const std::filesystem::path& folder,
                                         const ChatMessageFile& file,
                                         std::span<const std::uint8_t> bytes,
                                         std::chrono::system_clock::time_point now) {
    DownloadedFileWriter writer(folder, file);
    writer.write(bytes);
    return writer.keep(now);
}

}  // namespace morlane
