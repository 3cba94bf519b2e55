#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "ai-client/StreamingSessionBase.h"

namespace morlane {

// A client's running streams (`streamingSessions`). Streams are added on the
// caller's thread before they start, so one that ends at once still finds
// itself here to be removed, and removed on the transport's thread.
class StreamRegistry {
public:
    void add(std::shared_ptr<StreamingSessionBase> session) {
        std::lock_guard lock(mutex_);
        sessions_.push_back(std::move(session));
    }

    void remove(const StreamingSessionBase* session) {
        std::lock_guard lock(mutex_);
        std::erase_if(sessions_, [&](const auto& s) { return s.get() == session; });
    }

    std::vector<std::shared_ptr<StreamingSessionBase>> snapshot() const {
        std::lock_guard lock(mutex_);
        return sessions_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<StreamingSessionBase>> sessions_;
};

}  // namespace morlane
