/*
 * Builds the fetch function that downloads one image into memory within a size limit. The three
 * delegate callbacks of a download share one Transfer, guarded by its mutex: the response and data
 * steps can mark it unusable, and completion delivers the body or nothing.
 */
#include "hosted-backend/ImageDownload.h"

#include <cctype>
#include <mutex>

#include "ai-client/URLSessionProtocol.h"

namespace morlane {

namespace {

bool isWebAddress(const std::string& url) {
    std::string scheme;
    for (const char c : url) {
        if (c == ':') break;
        scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    // Without a colon, scheme is the whole text and the comparison fails. The last test asks for
    // at least one character after "://".
    return (scheme == "http" || scheme == "https") && url.compare(scheme.size(), 3, "://") == 0 &&
           url.size() > scheme.size() + 3;
}

// One download: the body so far, and whether it is still wanted.
struct Transfer {
    std::mutex mutex;
    Bytes body;
    bool usable = true;
    // Weak, because the callbacks own the Transfer: a strong pointer would close a cycle if the
    // task holds its delegate.
    std::weak_ptr<URLSessionDataTaskProtocol> task;
};

}  // namespace

ImageLoader::Fetch makeImageDownload(std::shared_ptr<URLSessionProtocol> transport,
                                     std::size_t maxBytes, double timeoutSeconds) {
    return [transport, maxBytes, timeoutSeconds](const std::string& url,
                                                 ImageLoader::FetchCompletion done) {
        if (!isWebAddress(url)) return done(std::nullopt);
        auto transfer = std::make_shared<Transfer>();
        URLSessionDataDelegate delegate;
        delegate.onResponse = [transfer](const HTTPResponse& response) {
            std::lock_guard lock(transfer->mutex);
            if (!response.isSuccessStatus()) transfer->usable = false;
        };
        delegate.onData = [transfer, maxBytes](std::string_view bytes) {
            std::shared_ptr<URLSessionDataTaskProtocol> stop;
            {
                std::lock_guard lock(transfer->mutex);
                if (!transfer->usable) return;
                // A body of exactly maxBytes is accepted; one byte more discards what was
                // collected.
                if (transfer->body.size() + bytes.size() > maxBytes) {
                    transfer->usable = false;
                    transfer->body = {};
                    stop = transfer->task.lock();
                } else {
                    append(transfer->body, bytes);
                }
            }
            // Cancelled after the lock is released, since onComplete takes the same non-recursive
            // mutex and would deadlock if cancel ran it on this thread.
            if (stop) stop->cancel();
        };
        delegate.onComplete = [transfer, done](std::exception_ptr error) {
            std::unique_lock lock(transfer->mutex);
            if (error || !transfer->usable) {
                lock.unlock();
                return done(std::nullopt);
            }
            Bytes body = std::move(transfer->body);
            // Released first so that the caller's completion does not run under the mutex.
            lock.unlock();
            done(std::move(body));
        };
        URLRequest request{.url = url, .timeoutInterval = timeoutSeconds};
        auto task = transport->dataTask(std::move(request), std::move(delegate));
        {
            std::lock_guard lock(transfer->mutex);
            // Stored before resume, so that onData can find the task to cancel.
            transfer->task = task;
        }
        task->resume();
    };
}

}  // namespace morlane
