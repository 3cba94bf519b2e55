#pragma once

#include <filesystem>
#include <memory>
#include <thread>

namespace morlane {

class AppDatabase;

// Screenshots live as long as a stored message refers to them. Once per
// start, off the main thread, the shots that none does any more (a message
// deleted, a shot never sent) are removed; shots taken since the start stay.
class ScreenshotCleanup {
public:
    ScreenshotCleanup() = default;
    ~ScreenshotCleanup() { wait(); }
    ScreenshotCleanup(const ScreenshotCleanup&) = delete;
    ScreenshotCleanup& operator=(const ScreenshotCleanup&) = delete;

    void start(std::shared_ptr<AppDatabase> database, std::filesystem::path folder);
    // Until the removal has ended (before the database closes).
    void wait();

private:
    std::thread thread_;
};

}  // namespace morlane
