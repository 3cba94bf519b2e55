#pragma once

// The cloud-sync state of a store, apart from its public header so the
// store's users need not see the merge's types.

#include <functional>
#include <mutex>
#include <optional>

#include "store/AppDatabase.h"
#include "store/ChatAssistant.h"
#include "store/CloudMerge.h"

namespace morlane {

struct AppDatabase::CloudState {
    mutable std::mutex mutex;
    CloudChangeSet collected;
    std::function<void()> observer;
    CloudService* cloud = nullptr;
    std::optional<ChatAssistant> defaultAssistant;
};

}  // namespace morlane
