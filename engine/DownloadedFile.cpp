#include "engine/DownloadedFile.h"

#include <cstring>

#include "engine/DownloadFileName.h"
#include "platform/NewFile.h"
#include "ui-kit/core/LocalizedText.h"

namespace morlane {

std::filesystem::path saveDownloadedFile(const std::filesystem::path& folder,
                                         const ChatMessageFile& file,
                                         std::span<const std::uint8_t> bytes,
                                         std::chrono::system_clock::time_point now) {
    const DownloadFileName name(file, downloadStamp(now));
    try {
        return saveNewFile(
            folder, [&](int number) { return name.candidate(number); }, bytes);
    } catch (const NewFileError& error) {
        // The temporary file's own name means nothing to the user: a failed
        // write is told as the folder's.
        const bool ofFolder = error.step() != NewFileError::Step::name;
        const LocalizedText& text = error.step() == NewFileError::Step::folder
                                        ? LocalizedText::downloadFolderUnavailable
                                        : LocalizedText::downloadSaveFailed;
        const auto path = ofFolder ? folder : error.path();
        throw DownloadSaveError(text.value() + " " + path.string() + " (" +
                                std::strerror(error.errorNumber()) + ")");
    }
}

}  // namespace morlane
