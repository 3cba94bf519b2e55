#include "engine/FileUploadBatch.h"

#include <mutex>

#include "ai-records/File.h"
#include "engine/AssistantService.h"
#include "engine/ChatError.h"
#include "foundation/LocalizedText.h"
#include "platform/FileUrl.h"
#include "platform/TransportError.h"

namespace morlane {

std::string UploadedFiles::failureMessage() const {
    if (failures.empty()) return {};
    std::string text = LocalizedText::uploadFail.value() + ":";
    for (std::size_t i = 0; i < failures.size(); ++i) {
        text += i == 0 ? " " : ", ";
        text += lastPathComponent(failures[i].url) + " (" +
                localizedDescription(failures[i].error) + ")";
    }
    return text;
}

// The request of one file, which the reading thread starts and the main
// thread may stop at any moment.
struct FileUploadBatch::Transfer {
    std::mutex mutex;
    bool cancelled = false;
    RequestTask task;

    void cancel() {
        RequestTask running;
        {
            std::lock_guard lock(mutex);
            cancelled = true;
            running = task;
        }
        running.cancel();
    }
    bool isCancelled() {
        std::lock_guard lock(mutex);
        return cancelled;
    }
    // Keeps the request for a cancel to come; false when one came already.
    bool keep(RequestTask started) {
        std::lock_guard lock(mutex);
        task = std::move(started);
        return !cancelled;
    }
};

std::shared_ptr<FileUploadBatch> FileUploadBatch::start(Context context,
                                                        std::vector<std::string> urls,
                                                        Completion completion) {
    std::shared_ptr<FileUploadBatch> batch(
        new FileUploadBatch(std::move(context), std::move(urls), std::move(completion)));
    batch->enqueue();
    return batch;
}

FileUploadBatch::FileUploadBatch(Context context, std::vector<std::string> urls,
                                 Completion completion)
    : context_(std::move(context)),
      urls_(std::move(urls)),
      completion_(std::move(completion)),
      queue_(context_.scheduler, maxConcurrentUploads) {}

FileUploadBatch::~FileUploadBatch() {
    // Gone before its files were done (its owner quit): the transfers stop,
    // and the operations end here, since no answer will reach them.
    for (const auto& transfer : transfers_)
        if (transfer) transfer->cancel();
    observations_.clear();
    for (const auto& operation : operations_)
        if (operation->isExecuting()) operation->finish();
}

std::shared_ptr<ChatMessageFile> FileUploadBatch::uploadedFile(const std::string& url,
                                                               const FileResult& result) {
    return std::make_shared<ChatMessageFile>(ChatMessageFile::make(
        result.id, "", ChatFileType::file, url, lastPathComponent(url), ChatFileMode::remove));
}

void FileUploadBatch::enqueue() {
    const std::weak_ptr<FileUploadBatch> weak = weak_from_this();
    unfinished_ = urls_.size();
    transfers_.resize(urls_.size());
    if (urls_.empty()) return deliverLater();
    for (std::size_t index = 0; index < urls_.size(); ++index) {
        auto operation = queue_.addOperation([weak, index](AsyncBlockOperation& self) {
            if (auto batch = weak.lock()) return batch->upload(index);
            self.finish();
        });
        // Whether it ran or was left out when cancelled, each operation ends
        // once; the last end delivers the batch.
        observations_.push_back(operation->observe(
            [weak, raw = operation.get()](std::string_view key, AsyncOperation::Notice notice) {
                if (key != "isFinished" || notice != AsyncOperation::Notice::didChange) return;
                if (!raw->isFinished()) return;
                if (auto self = weak.lock()) self->operationFinished();
            }));
        operations_.push_back(std::move(operation));
    }
}

void FileUploadBatch::upload(std::size_t index) {
    if (!context_.client) {
        settle(index, Result<FileResult>::failure(NoClientError()), false);
        return;
    }
    auto transfer = std::make_shared<Transfer>();
    transfers_[index] = transfer;
    const auto deliver = [toMain = context_.toMain, weak = weak_from_this(), index,
                          transfer](Result<FileResult> result) {
        toMain([weak, index, transfer, result = std::move(result)] {
            if (auto self = weak.lock()) self->settle(index, result, transfer->isCancelled());
        });
    };
    // Reading the whole file and laying out its body take long enough to
    // stall the main thread, so both happen on a file thread.
    context_.files.run([client = context_.client, url = urls_[index], transfer, deliver] {
        try {
            FileCreate create(url, FilePurpose::assistants);
            if (transfer->isCancelled())
                return deliver(
                    Result<FileResult>::failure(TransportError(TransportError::Kind::cancelled)));
            // The file's bytes become the request's body: one copy in flight.
            RequestTask task = client->createFile(std::move(create), deliver);
            if (!transfer->keep(task)) task.cancel();
        } catch (...) {
            deliver(Result<FileResult>::failure(std::current_exception()));
        }
    });
}

void FileUploadBatch::settle(std::size_t index, const Result<FileResult>& result,
                             bool wasCancelled) {
    if (result.isSuccess()) {
        result_.files.push_back(uploadedFile(urls_[index], result.value()));
    } else if (!(wasCancelled && isURLCancelled(result.error()))) {
        result_.failures.push_back({urls_[index], result.error()});
    }
    transfers_[index].reset();
    operations_[index]->finish();
}

void FileUploadBatch::operationFinished() {
    if (unfinished_ > 0 && --unfinished_ == 0) deliverLater();
}

void FileUploadBatch::deliverLater() {
    // At the next turn, so nothing runs on inside a batch that its owner
    // lets go of on delivery.
    context_.toMain([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || !self->completion_) return;
        auto completion = std::exchange(self->completion_, {});
        completion(std::move(self->result_));
    });
}

void FileUploadBatch::cancel() {
    result_.cancelled = true;
    queue_.cancelAllOperations();
    for (const auto& transfer : transfers_)
        if (transfer) transfer->cancel();
}

}  // namespace morlane
