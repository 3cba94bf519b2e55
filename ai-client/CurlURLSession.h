#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ai-client/URLSessionProtocol.h"

namespace morlane {

class CurlWorker;

// The transport: one curl multi handle driven by one worker thread. Every
// transfer's callbacks run on that thread. HTTP/1.1 and HTTP/2 (negotiated
// over TLS); peers are verified against the system's certificate store.
// Time-outs are idle time-outs: a transfer fails only when nothing happened
// for its request's `timeoutInterval` (no byte moved in either direction, or
// for a request that counts progress, no byte went out and its receiver
// marked no progress), so a long reply that keeps streaming is never cut.
// A body past the request's `maxResponseBytes` (decompressed) stops the
// transfer with ResponseTooLargeError. Cancelling a transfer stops it at once and
// closes its connection.
class CurlURLSession final : public URLSessionProtocol {
public:
    struct Options {
        // A certificate bundle to trust instead of the system's (a private
        // certificate authority); empty for the system store.
        std::string caFile;
    };

    CurlURLSession();
    explicit CurlURLSession(Options options);
    // Stops (see stop()). Safe on the transport's own thread too (a callback
    // dropping the last owner): the thread then winds down by itself.
    ~CurlURLSession() override;
    CurlURLSession(const CurlURLSession&) = delete;
    CurlURLSession& operator=(const CurlURLSession&) = delete;

    // Ends every transfer still running, each reported as cancelled on the
    // transport's thread, and waits for that thread to finish, so no
    // callback runs once this returns. Later transfers fail as cancelled.
    // For quitting: the clients may still hold the transport, but nothing
    // of it may run after the main thread's scheduler is gone. On the
    // transport's own thread it cannot wait, and the thread winds down by
    // itself.
    void stop();

    using URLSessionProtocol::dataTask;
    std::shared_ptr<URLSessionDataTaskProtocol> dataTask(URLRequest request,
                                                         URLSessionDataDelegate delegate) override;

private:
    std::shared_ptr<CurlWorker> worker_;
    std::mutex threadMutex_;
    std::thread thread_;
};

}  // namespace morlane
