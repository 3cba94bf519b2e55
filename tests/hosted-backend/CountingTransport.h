#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai-client/CurlURLSession.h"

namespace morlane::test {

// The real transport, noting the transfers that have ended (their answers
// already handed on), so a test can wait for an answer that should change
// nothing.
class CountingTransport final : public URLSessionProtocol {
public:
    using URLSessionProtocol::dataTask;
    std::shared_ptr<URLSessionDataTaskProtocol> dataTask(URLRequest request,
                                                         URLSessionDataDelegate delegate) override {
        auto onComplete = std::move(delegate.onComplete);
        delegate.onComplete = [this, onComplete, url = request.url](std::exception_ptr error) {
            if (onComplete) onComplete(error);
            std::lock_guard lock(mutex_);
            finished_.push_back(url);
        };
        return real_.dataTask(std::move(request), std::move(delegate));
    }
    // Ended transfers whose address holds `part`.
    std::size_t finished(const std::string& part) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::ranges::count_if(
            finished_,
            [&](const std::string& url) { return url.find(part) != std::string::npos; }));
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> finished_;
    CurlURLSession real_;
};

}  // namespace morlane::test
