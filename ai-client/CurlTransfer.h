#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <string>

#include "ai-client/URLSessionProtocol.h"

namespace morlane {

class CurlWorker;

// One transfer of the curl transport: the data task handed to callers and
// the easy handle the worker drives. Everything but resume(), cancel() and
// isCancelled() runs on the worker thread only; a transfer resumed after its
// worker stopped ends (cancelled) on a short-lived thread of its own. A delegate's onResponse or
// onData that throws ends the transfer with its exception; onComplete must
// not throw (there is no one left to tell).
class CurlTransfer final : public URLSessionDataTaskProtocol,
                           public std::enable_shared_from_this<CurlTransfer> {
public:
    using Clock = std::chrono::steady_clock;

    CurlTransfer(std::shared_ptr<CurlWorker> worker, URLRequest request,
                 URLSessionDataDelegate delegate);
    ~CurlTransfer() override;

    void resume() override;
    void cancel() override;
    bool isCancelled() const override { return cancelled_.load(); }
    void markProgress() override;

    // ---- worker thread ----
    // Makes the easy handle; false (and the transfer finished) when curl
    // refuses the request.
    bool prepare(const std::string& caFile);
    CURL* handle() const { return easy_; }
    bool isFinished() const { return finished_; }
    // The moment the idle time-out runs out; max() when there is none.
    Clock::time_point idleDeadline() const;
    // Ends the transfer once: releases the handle (the worker has taken it off
    // the multi handle) and reports the end to the delegate.
    void finish(std::exception_ptr error);
    // The outcome of a transfer curl completed.
    void finish(CURLcode code);

private:
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    static int onProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                          curl_off_t ulnow);
    void deliverResponse();
    // Bytes arrived: activity unless the request counts only progress.
    void noteReceived();
    void releaseHandle();

    std::shared_ptr<CurlWorker> worker_;
    URLRequest request_;
    URLSessionDataDelegate delegate_;
    std::atomic<bool> resumed_{false};
    std::atomic<bool> cancelled_{false};

    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    HTTPResponse response_;
    bool responseDelivered_ = false;
    std::exception_ptr callbackError_;
    bool finished_ = false;
    Clock::time_point lastActivity_;
    curl_off_t bytesSent_ = 0;
    curl_off_t bytesReceived_ = 0;
    // Body bytes after decompression, against the request's limit.
    std::size_t bodyBytes_ = 0;
};

}  // namespace morlane
