// Files between this machine and the AI service: uploads for assistants and
// messages, downloads of the files assistants produce.

#include <algorithm>
#include <cassert>

#include "engine/AssistantService.h"
#include "engine/ChatBackEnd.h"
#include "engine/ChatFileTransfers.h"
#include "engine/DownloadedFile.h"
#include "platform/BackgroundQueue.h"
#include "platform/Scheduler.h"
#include "platform/TransportError.h"
#include "platform/UserFolders.h"

namespace morlane {

namespace {

// Enough to read several uploads and write a download at once; each job is
// one whole file.
constexpr std::size_t fileThreadCount = 4;

}  // namespace

ChatFileTransfers::ChatFileTransfers(Services services)
    : services_(std::move(services)), relay_(services_.scheduler) {}

ChatFileTransfers::~ChatFileTransfers() {
    // Nothing could receive what these transfers still bring.
    assertMainThread();
    relay_.close();
    stopTransfers();
}

void ChatFileTransfers::shutDown() {
    assertMainThread();
    relay_.close();
    stopTransfers();
}

void ChatFileTransfers::stopTransfers() {
    for (const auto& [id, download] : downloads_) download.cancel();
    for (const auto& batch : uploads_) batch->cancel();
}

void ChatFileTransfers::assertMainThread() const {
    assert(services_.scheduler.isMainThread());
}

BackgroundQueue& ChatFileTransfers::fileThreads() {
    if (!fileThreads_) fileThreads_ = std::make_shared<BackgroundQueue>(fileThreadCount);
    return *fileThreads_;
}

FileUploadBatch::MainPoster ChatFileTransfers::mainPoster() const {
    return [relayed = relay_.relay([](std::function<void()>& work) { work(); })](
               std::function<void()> work) mutable { relayed(std::move(work)); };
}

Task ChatFileTransfers::uploadFiles(std::vector<std::string> urls, UploadCompletion completion) {
    return runTask(
        services_.scheduler,
        [weak = weak_from_this(), urls = std::move(urls), completion](const Task& task,
                                                                      TaskCompletion done) {
            if (auto self = weak.lock()) return self->startUploads(task, urls, completion, done);
            done(nullptr);
        },
        [completion](std::exception_ptr error) {
            UploadedFiles failed;
            failed.failures.push_back({"", error});
            completion(std::move(failed));
        });
}

void ChatFileTransfers::startUploads(const Task& task, std::vector<std::string> urls,
                                     UploadCompletion completion, TaskCompletion done) {
    assertMainThread();
    uploadingFiles_.begin();
    auto finish = [weak = weak_from_this(), completion, done](UploadedFiles files) {
        if (auto self = weak.lock()) self->uploadingFiles_.end();
        completion(std::move(files));
        done(nullptr);
    };
    if (task.isCancelled()) return finish(UploadedFiles{.cancelled = true});
    auto holder = std::make_shared<std::weak_ptr<FileUploadBatch>>();
    auto batch = FileUploadBatch::start(
        {.scheduler = services_.scheduler,
         .files = fileThreads(),
         .toMain = mainPoster(),
         .client = services_.backEnd->openAIClient()},
        std::move(urls), [weak = weak_from_this(), holder, finish](UploadedFiles files) {
            if (auto self = weak.lock()) std::erase(self->uploads_, holder->lock());
            finish(std::move(files));
        });
    *holder = batch;
    uploads_.push_back(batch);
    // A cancel may come from any thread; the batch is stopped on the main one.
    task.onCancel([toMain = mainPoster(), holder]() mutable {
        toMain([holder] {
            if (auto batch = holder->lock()) batch->cancel();
        });
    });
}

Task ChatFileTransfers::downloadFile(const ChatMessageFile& file, DownloadCompletion completion) {
    return runTask(
        services_.scheduler,
        [weak = weak_from_this(), file, completion](const Task& task, TaskCompletion done) {
            if (auto self = weak.lock()) return self->startDownload(task, file, completion, done);
            done(nullptr);
        },
        [completion](std::exception_ptr error) {
            completion(Result<std::filesystem::path>::failure(error));
        });
}

void ChatFileTransfers::startDownload(const Task& task, const ChatMessageFile& file,
                                      DownloadCompletion completion, TaskCompletion done) {
    assertMainThread();
    const std::uint64_t id = nextDownload_++;
    auto finish = [weak = weak_from_this(), id, completion,
                   done](Result<std::filesystem::path> result) {
        if (auto self = weak.lock()) self->downloads_.erase(id);
        completion(std::move(result));
        done(nullptr);
    };
    const auto client = services_.backEnd->openAIClient();
    if (!client) return finish(Result<std::filesystem::path>::failure(NoClientError()));
    if (task.isCancelled())
        return finish(Result<std::filesystem::path>::failure(
            TransportError(TransportError::Kind::cancelled)));
    downloads_.emplace(id, task);

    const auto toMain = mainPoster();
    auto deliver = [toMain, finish](Result<std::filesystem::path> result) mutable {
        toMain([finish, result = std::move(result)] { finish(result); });
    };
    // The folder is looked up now, on the main thread, as the settings are.
    // The body goes into the file as it arrives, on the transport's thread:
    // a large download is never held in memory, and each piece costs one
    // write into the page cache, as any program that saves a download does.
    auto writer = std::make_shared<DownloadedFileWriter>(downloadsFolder(), file);
    fileThreads();
    const auto request = client->receiveFileContentData(
        file.id, [writer](std::span<const std::uint8_t> bytes) { writer->write(bytes); },
        [threads = std::weak_ptr<BackgroundQueue>(fileThreads_), writer, task,
         deliver](std::exception_ptr error) mutable {
            if (error) {
                // Gone before the completion is told, so a caller never sees
                // a partial file.
                writer->discard();
                return deliver(Result<std::filesystem::path>::failure(error));
            }
            // Named on a file thread, after a last check for a cancel that
            // came as the body ended. (No threads: the transfers have gone,
            // nobody waits, and nothing is kept.)
            const auto files = threads.lock();
            if (!files) return writer->discard();
            files->run([writer, task, deliver]() mutable {
                if (task.isCancelled()) {
                    writer->discard();
                    return deliver(Result<std::filesystem::path>::failure(
                        TransportError(TransportError::Kind::cancelled)));
                }
                try {
                    deliver(Result<std::filesystem::path>::success(
                        writer->keep(std::chrono::system_clock::now())));
                } catch (...) {
                    deliver(Result<std::filesystem::path>::failure(std::current_exception()));
                }
            });
        });
    task.onCancel([request] { request.cancel(); });
}

}  // namespace morlane
