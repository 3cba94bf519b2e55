#include "app/ScreenshotCleanup.h"

#include <exception>

#include "platform/Console.h"
#include "shell/core/ScreenshotFiles.h"
#include "store/AppDatabase.h"
#include "store/MessageFileReferences.h"

namespace morlane {

void ScreenshotCleanup::start(std::shared_ptr<AppDatabase> database, std::filesystem::path folder) {
    if (thread_.joinable() || !database) return;
    const auto started = std::filesystem::file_time_type::clock::now();
    thread_ = std::thread([database = std::move(database), folder = std::move(folder), started] {
        try {
            ScreenshotFiles::removeUnreferenced(folder, referencedLocalFiles(database->dbWriter()),
                                                started);
        } catch (const std::exception& error) {
            // Nothing is removed when the references cannot be read.
            consoleLine(std::string("Unused screenshots were kept: ") + error.what());
        }
    });
}

void ScreenshotCleanup::wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace morlane
