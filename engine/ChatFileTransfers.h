#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/BusyCount.h"
#include "engine/FileUploadBatch.h"
#include "foundation/Task.h"
#include "platform/MainThreadRelay.h"
#include "platform/Published.h"
#include "store/ChatMessage.h"

namespace morlane {

class BackgroundQueue;
class ChatBackEnd;
class Scheduler;

// Files between this machine and the AI service: uploads for assistants and
// messages, downloads of the files assistants produce. Both operations start
// at the next turn of the main loop and report on the main thread;
// cancelling their task stops their transfers.
class ChatFileTransfers : public std::enable_shared_from_this<ChatFileTransfers> {
public:
    // The collaborators; every one must outlive the transfers.
    struct Services {
        Scheduler& scheduler;
        // The client the files go through.
        std::shared_ptr<ChatBackEnd> backEnd;
    };

    using UploadCompletion = std::function<void(UploadedFiles)>;
    using DownloadCompletion = std::function<void(Result<std::filesystem::path>)>;

    explicit ChatFileTransfers(Services services);
    ~ChatFileTransfers();
    ChatFileTransfers(const ChatFileTransfers&) = delete;
    ChatFileTransfers& operator=(const ChatFileTransfers&) = delete;

    const Published<bool>& isUploadingFiles() const { return isUploadingFiles_; }

    // Uploads local files (file URLs or absolute paths) to the AI service
    // for assistants, five at a time until the list ends; every file is
    // tried, each read off the main thread. The completion gets a chip per
    // uploaded file, in the order the uploads finished, and every failure
    // with its reason. `isUploadingFiles` is true while any upload runs.
    Task uploadFiles(std::vector<std::string> urls, UploadCompletion completion);

    // Fetches the content of a file the service holds (the chip's id is the
    // service's file id) and saves it, byte for byte, as a new file in the
    // user's Downloads folder, through a DownloadedFileWriter: the body is
    // written as it arrives, and a failed, refused or cancelled download
    // leaves nothing. The completion gets the saved file's path or the
    // error; it is always called.
    Task downloadFile(const ChatMessageFile& file, DownloadCompletion completion);

    // Quitting: closes the way back to the main thread and stops every
    // upload and download.
    void shutDown();

private:
    void assertMainThread() const;
    void stopTransfers();
    void startUploads(const Task& task, std::vector<std::string> urls, UploadCompletion completion,
                      TaskCompletion done);
    void startDownload(const Task& task, const ChatMessageFile& file, DownloadCompletion completion,
                       TaskCompletion done);
    // Posts work to the main thread through the relay.
    FileUploadBatch::MainPoster mainPoster() const;
    BackgroundQueue& fileThreads();

    Services services_;
    MainThreadRelay relay_;
    Published<bool> isUploadingFiles_{false};
    // Overlapping uploads share the flag; the last to end lowers it.
    BusyCount uploadingFiles_{isUploadingFiles_};
    // Uploads and downloads under way, so quitting can stop them.
    std::vector<std::shared_ptr<FileUploadBatch>> uploads_;
    std::map<std::uint64_t, Task> downloads_;
    std::uint64_t nextDownload_ = 0;
    // Threads that read and write whole files; the transport's callbacks
    // hold them weakly.
    std::shared_ptr<BackgroundQueue> fileThreads_;
};

}  // namespace morlane
