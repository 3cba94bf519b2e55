#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai-client/OpenAIProtocol.h"
#include "foundation/OperationQueue.h"
#include "platform/BackgroundQueue.h"
#include "platform/Scheduler.h"
#include "store/ChatMessage.h"

namespace morlane {

// A file that could not be uploaded, and why.
struct UploadFailure {
    std::string url;
    std::exception_ptr error;
};

// What an upload of several files brought.
struct UploadedFiles {
    // One chip per uploaded file, in the order the uploads finished.
    ChatMessage::FileList files;
    // Every file that was tried and failed, with its reason.
    std::vector<UploadFailure> failures;
    // The caller cancelled: files not started by then were left out, and a
    // transfer that was stopped counts as neither uploaded nor failed.
    bool cancelled = false;

    // The error toast's text, "Upload failed" followed by each failed file's
    // name and reason; empty when nothing failed.
    std::string failureMessage() const;
};

// One call of ChatViewModel::uploadFiles: every file is tried, at most
// `maxConcurrentUploads` at a time. Each file is read whole off the main
// thread and sent with the "assistants" purpose; the results come back to
// the main thread, where the batch keeps them in finishing order and ends
// with one delivery once every file is done. Lives on the main thread.
class FileUploadBatch : public std::enable_shared_from_this<FileUploadBatch> {
public:
    static constexpr std::size_t maxConcurrentUploads = 5;

    // Posts work to the main thread unless its owner has gone (a relay).
    using MainPoster = std::function<void(std::function<void()>)>;
    using Completion = std::function<void(UploadedFiles)>;

    struct Context {
        Scheduler& scheduler;
        BackgroundQueue& files;
        MainPoster toMain;
        // None: every file fails with NoClientError and nothing is sent.
        std::shared_ptr<OpenAIProtocol> client;
    };

    // Starts the uploads; `completion` runs once, on the main thread.
    ~FileUploadBatch();
    FileUploadBatch(const FileUploadBatch&) = delete;
    FileUploadBatch& operator=(const FileUploadBatch&) = delete;

    static std::shared_ptr<FileUploadBatch> start(Context context, std::vector<std::string> urls,
                                                  Completion completion);

    // Files not started are left out; running transfers are stopped and end
    // the batch as soon as they have answered.
    void cancel();

    // The chip of an uploaded file.
    static std::shared_ptr<ChatMessageFile> uploadedFile(const std::string& url,
                                                         const FileResult& result);

private:
    // One file's transfer, shared with the thread that reads the file.
    struct Transfer;

    FileUploadBatch(Context context, std::vector<std::string> urls, Completion completion);
    void enqueue();
    void upload(std::size_t index);
    void settle(std::size_t index, const Result<FileResult>& result, bool wasCancelled);
    void operationFinished();
    void deliverLater();

    Context context_;
    std::vector<std::string> urls_;
    Completion completion_;
    OperationQueue queue_;
    std::vector<std::shared_ptr<AsyncBlockOperation>> operations_;
    std::vector<Cancellable> observations_;
    std::vector<std::shared_ptr<Transfer>> transfers_;
    UploadedFiles result_;
    std::size_t unfinished_ = 0;
};

}  // namespace morlane
