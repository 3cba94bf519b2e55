#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morlane {

class CurlTransfer;

// The one thread that drives all transfers of a transport through a single
// curl multi handle, so connections (and HTTP/2 streams) are shared and no
// caller ever blocks on the network. Other threads talk to it only through
// commands, which wake it at once.
class CurlWorker {
public:
    explicit CurlWorker(std::string caFile);
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    // The loop; returns once stop() was asked and every transfer has ended.
    void run();

    // Any thread. False when the worker has already stopped.
    bool start(std::shared_ptr<CurlTransfer> transfer);
    void cancel(std::shared_ptr<CurlTransfer> transfer);
    void stop();

private:
    enum class Action { start, cancel };
    struct Command {
        Action action;
        std::shared_ptr<CurlTransfer> transfer;
    };

    bool post(Command command);
    void begin(const std::shared_ptr<CurlTransfer>& transfer);
    void end(std::shared_ptr<CurlTransfer> transfer, std::exception_ptr error);
    void collectFinished();
    void expireIdle();
    int pollTimeoutMs() const;

    CURLM* multi_;
    const std::string caFile_;

    std::mutex mutex_;
    std::vector<Command> commands_;
    bool stopping_ = false;
    bool stopped_ = false;

    // Worker thread only.
    std::vector<std::shared_ptr<CurlTransfer>> running_;
};

}  // namespace morlane
