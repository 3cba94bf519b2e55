#pragma once

#include <curl/curl.h>

#include <condition_variable>
#include <exception>
#include <functional>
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
//
// A failure of the multi stack itself (not of one transfer) ends every
// running transfer with that failure and is written to the console; the
// worker then waits for the next command instead of trying again at once.
class CurlWorker {
public:
    // The two calls that drive the multi handle, replaceable so that a
    // failing stack can be tested. `poll` waits at most the given
    // milliseconds for activity or a wake-up.
    struct MultiCalls {
        std::function<CURLMcode(CURLM*, int* running)> perform;
        std::function<CURLMcode(CURLM*, int timeoutMs)> poll;
    };
    static MultiCalls curlMultiCalls();

    explicit CurlWorker(std::string caFile);
    CurlWorker(std::string caFile, MultiCalls calls);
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
    // Runs the commands that came in; false once the worker is to stop (and
    // every transfer has been ended).
    bool takeCommands();
    // One turn of the multi stack: transfers move, finished ones end.
    CURLMcode turn();
    void failEverything(const char* call, CURLMcode code);
    void waitForCommand();
    void begin(const std::shared_ptr<CurlTransfer>& transfer);
    void end(std::shared_ptr<CurlTransfer> transfer, std::exception_ptr error);
    void collectFinished();
    void expireIdle();
    int pollTimeoutMs() const;

    CURLM* multi_;
    const std::string caFile_;
    const MultiCalls calls_;

    std::mutex mutex_;
    std::condition_variable commandPosted_;
    std::vector<Command> commands_;
    bool stopping_ = false;
    bool stopped_ = false;

    // Worker thread only.
    std::vector<std::shared_ptr<CurlTransfer>> running_;
};

}  // namespace morlane
