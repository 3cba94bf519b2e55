#include "ai-client/CurlURLSession.h"

#include <curl/curl.h>

#include <mutex>

#include "ai-client/CurlTransfer.h"
#include "ai-client/CurlWorker.h"

namespace morlane {

namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlURLSession::CurlURLSession() : CurlURLSession(Options{}) {}

CurlURLSession::CurlURLSession(Options options) {
    initialiseCurlOnce();
    worker_ = std::make_shared<CurlWorker>(std::move(options.caFile));
    // The thread holds the worker too, so the worker outlives this object
    // when the thread has to wind down after it.
    thread_ = std::thread([worker = worker_] { worker->run(); });
}

CurlURLSession::~CurlURLSession() {
    stop();
}

void CurlURLSession::stop() {
    worker_->stop();
    std::thread thread;
    {
        // Taken out under the lock and joined outside it: a second caller
        // finds nothing left to do instead of waiting on the lock.
        std::lock_guard lock(threadMutex_);
        thread = std::move(thread_);
    }
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

std::shared_ptr<URLSessionDataTaskProtocol> CurlURLSession::dataTask(
    URLRequest request, URLSessionDataDelegate delegate) {
    return std::make_shared<CurlTransfer>(worker_, std::move(request), std::move(delegate));
}

}  // namespace morlane
