#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace morlane::test {

// A named pipe that yields its bytes only once `release` is called: a reader
// on the thread meant to call `release` would hold that thread up until the
// writer gives up waiting (after `patience`) and writes anyway. Writing waits
// a bounded time for a reader too, so a test never hangs on it.
class HeldPipe {
public:
    HeldPipe(std::filesystem::path path, std::string bytes,
             std::chrono::seconds patience = std::chrono::seconds(5))
        : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        writer_ = std::thread([this, bytes = std::move(bytes), patience] {
            {
                std::unique_lock lock(mutex_);
                gaveUp_ = !released_.wait_for(lock, patience, [this] { return isReleased_; });
            }
            write(bytes);
        });
    }
    ~HeldPipe() {
        release();
        if (writer_.joinable()) writer_.join();
    }
    HeldPipe(const HeldPipe&) = delete;
    HeldPipe& operator=(const HeldPipe&) = delete;

    const std::filesystem::path& path() const { return path_; }

    void release() {
        {
            std::lock_guard lock(mutex_);
            isReleased_ = true;
        }
        released_.notify_all();
    }

    // Whether the writer stopped waiting for `release`; waits for the writer.
    [[nodiscard]] bool gaveUp() {
        if (writer_.joinable()) writer_.join();
        return gaveUp_;
    }

private:
    // Opening a pipe for writing fails at once while nobody reads it: tried
    // again until a reader comes, for as long as a test may take.
    void write(const std::string& bytes) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int fd = -1;
        while ((fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        for (std::size_t done = 0; done < bytes.size();) {
            const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

    std::filesystem::path path_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool isReleased_ = false;
    bool gaveUp_ = false;
    std::thread writer_;
};

}  // namespace morlane::test
