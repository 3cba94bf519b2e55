#pragma once

// The bytes of the uploads a batch holds open: a file counts from the moment
// it is opened to be read until its request is answered. The transport alone
// sees a body only once the file is read, so counting there misses the files
// being read, which hold their bytes as much as the ones being sent.
//
// Openings are watched with inotify on the folder of the files; answers are
// told by the transport with the size of the request's body, which is the
// file's own size plus its multipart headers.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace morlane::bench {

class UploadsInFlight {
public:
    // `files`: each file's name in `folder` and its size. `headerRoom`: the
    // most a body adds to its file's bytes.
    UploadsInFlight(const std::filesystem::path& folder, std::map<std::string, std::size_t> files,
                    std::size_t headerRoom)
        : files_(filesOf(std::move(files))), headerRoom_(headerRoom) {
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        if (inotify_ < 0 || stop_ < 0 || ::inotify_add_watch(inotify_, folder.c_str(), IN_OPEN) < 0)
            throw std::runtime_error("cannot watch " + folder.string());
        reader_ = std::thread([this] { readEvents(); });
    }
    ~UploadsInFlight() {
        const std::uint64_t one = 1;
        if (::write(stop_, &one, sizeof one) != sizeof one) std::terminate();
        reader_.join();
        ::close(inotify_);
        ::close(stop_);
    }
    UploadsInFlight(const UploadsInFlight&) = delete;
    UploadsInFlight& operator=(const UploadsInFlight&) = delete;

    // A request with a body of `bodySize` bytes was answered.
    void answered(std::size_t bodySize) {
        std::lock_guard lock(mutex_);
        for (auto& [name, file] : files_) {
            if (file.size > bodySize || bodySize >= file.size + headerRoom_) continue;
            if (file.state == State::open) held_ -= file.size;
            // An opening not yet read from the watch is not counted at all.
            file.state = file.state == State::open ? State::closed : State::answeredFirst;
            return;
        }
    }

    // The most bytes held open at once since the last call; files opened
    // and never answered count again in the next figure.
    std::size_t takePeak() {
        std::lock_guard lock(mutex_);
        return std::exchange(peak_, held_);
    }

private:
    void opened(const std::string& name) {
        std::lock_guard lock(mutex_);
        const auto found = files_.find(name);
        if (found == files_.end()) return;
        File& file = found->second;
        if (file.state == State::answeredFirst) {
            file.state = State::closed;
            return;
        }
        file.state = State::open;
        held_ += file.size;
        peak_ = std::max(peak_, held_);
    }

    void readEvents() {
        alignas(inotify_event) char buffer[4096];
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents & POLLIN) return;
            const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) opened(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    enum class State { closed, open, answeredFirst };
    struct File {
        std::size_t size;
        State state = State::closed;
    };
    static std::map<std::string, File> filesOf(std::map<std::string, std::size_t> sizes) {
        std::map<std::string, File> files;
        for (const auto& [name, size] : sizes) files.emplace(name, File{size});
        return files;
    }

    std::map<std::string, File> files_;
    const std::size_t headerRoom_;
    int inotify_ = -1;
    int stop_ = -1;
    std::mutex mutex_;
    std::size_t held_ = 0;
    std::size_t peak_ = 0;
    std::thread reader_;
};

}  // namespace morlane::bench
