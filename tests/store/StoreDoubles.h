#pragma once

// Stand-ins for the services the store uses from subsystems that plug in
// later: cloud sync, the bundle and the chat engine.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/BundleTexts.h"
#include "store/CloudService.h"
#include "store/SystemTextSource.h"

namespace morlane::test {

// Records uploads and delivers published actions to its subscribers, which
// it holds weakly like the real bus.
class RecordingCloudService : public CloudService {
public:
    struct Upload {
        Database database;
        std::vector<CloudItem> items;
    };

    void updateItems(Database database, std::vector<CloudItem> items,
                     UpdateCompletion completion) override {
        std::optional<std::string> error;
        {
            std::lock_guard lock(mutex_);
            if (!accountAvailable)
                error = "unavailable";
            else if (!items.empty())
                uploads.push_back({database, std::move(items)});
        }
        if (completion) completion(error);
    }

    // Records every deletion asked for, whether the account is available or
    // not (keeping it until then is cloud sync's business).
    void deleteItems(Database database, std::vector<CloudItem> items,
                     UpdateCompletion completion) override {
        std::optional<std::string> error;
        {
            std::lock_guard lock(mutex_);
            if (!accountAvailable) error = "unavailable";
            if (!items.empty()) deletions.push_back({database, std::move(items)});
        }
        if (completion) completion(error);
    }
    void deleteItem(Database database, CloudItem item, UpdateCompletion completion) override {
        deleteItems(database, {std::move(item)}, std::move(completion));
    }

    // The record names whose deletion was asked for, in order.
    std::vector<std::string> deletedRecordNames() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> names;
        for (const auto& deletion : deletions)
            for (const auto& item : deletion.items) names.push_back(item.recordName);
        return names;
    }

    void subscribe(std::weak_ptr<CloudSubscriber> subscriber) override {
        std::lock_guard lock(mutex_);
        for (const auto& known : subscribers_)
            if (!known.owner_before(subscriber) && !subscriber.owner_before(known)) return;
        subscribers_.push_back(std::move(subscriber));
    }

    // Delivers on the calling thread, as the bus does.
    void publish(const CloudAction& action) {
        std::vector<std::weak_ptr<CloudSubscriber>> snapshot;
        {
            std::lock_guard lock(mutex_);
            snapshot = subscribers_;
        }
        for (const auto& weak : snapshot)
            if (auto subscriber = weak.lock()) subscriber->handleCloudAction(action);
    }

    std::size_t subscriberCount() const {
        std::lock_guard lock(mutex_);
        return subscribers_.size();
    }

    bool accountAvailable = true;
    std::vector<Upload> uploads;
    std::vector<Upload> deletions;

private:
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<CloudSubscriber>> subscribers_;
};

// English texts unless a test sets others; resources from a map.
class FixedBundleTexts : public BundleTexts {
public:
    std::string localizedText(std::string_view key,
                              std::string_view englishDefault) const override {
        auto found = texts.find(std::string(key));
        return found == texts.end() ? std::string(englishDefault) : found->second;
    }
    std::optional<std::string> resourceUrl(std::string_view name,
                                           std::string_view type) const override {
        auto found = resources.find(std::string(name) + "." + std::string(type));
        if (found == resources.end()) return std::nullopt;
        return found->second;
    }

    std::map<std::string, std::string> texts;
    std::map<std::string, std::string> resources;
};

class FixedSystemText : public SystemTextSource {
public:
    std::string systemPrompt(std::string_view model) const override {
        auto found = texts.find(std::string(model));
        return found == texts.end() ? std::string() : found->second;
    }
    std::map<std::string, std::string> texts;
};

}  // namespace morlane::test
