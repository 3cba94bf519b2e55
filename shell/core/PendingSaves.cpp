#include "shell/core/PendingSaves.h"

namespace morlane {

PendingSaves::PendingSaves() : entries_(std::make_shared<Entries>()) {}

PendingSaves::~PendingSaves() = default;

Cancellable PendingSaves::add(std::function<void()> save) {
    const auto id = entries_->next++;
    entries_->saves.emplace(id, std::move(save));
    return Cancellable([weak = std::weak_ptr<Entries>(entries_), id] {
        if (auto entries = weak.lock()) entries->saves.erase(id);
    });
}

void PendingSaves::saveAll() {
    // Each save is taken out before it runs, so one that cancels its own
    // handle or registers another leaves the walk intact.
    while (!entries_->saves.empty()) {
        auto first = entries_->saves.begin();
        auto save = std::move(first->second);
        entries_->saves.erase(first);
        if (save) save();
    }
}

bool PendingSaves::empty() const {
    return entries_->saves.empty();
}

}  // namespace morlane
