#pragma once

// Stand-ins for the services the store uses from subsystems that plug in
// later: cloud sync, the bundle and the chat engine.

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/BundleTexts.h"
#include "store/CloudService.h"
#include "store/SystemTextSource.h"

namespace morlane::test {

// Records uploads and deletions and delivers published actions to its
// subscribers, which it holds weakly like the real bus. Completions run at
// once, one per call.
class RecordingCloudService : public CloudService {
public:
    struct Upload {
        Database database;
        std::vector<CloudItem> items;
    };

    void updateItems(Database database, std::vector<CloudItem> items,
                     BatchCompletion completion) override {
        record(uploads, database, std::move(items), std::move(completion));
    }

    // Records every deletion asked for, whether the account is available or
    // not (keeping it until then is cloud sync's business).
    void deleteItems(Database database, std::vector<CloudItem> items,
                     BatchCompletion completion) override {
        {
            std::lock_guard lock(mutex_);
            if (!accountAvailable) {
                if (!items.empty()) deletions.push_back({database, std::move(items)});
                items.clear();
            }
        }
        record(deletions, database, std::move(items), std::move(completion));
    }

    void deleteItem(Database database, CloudItem item, ItemCompletion completion) override {
        deleteItems(database, {item}, [&](const CloudBatchResult& result) {
            if (!completion) return;
            if (const auto* failure = std::get_if<CloudFailure>(&result))
                completion(*failure);
            else
                completion(item);
        });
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
    // Record names the server turns away.
    std::vector<std::string> refuse;
    std::vector<Upload> uploads;
    std::vector<Upload> deletions;

private:
    void record(std::vector<Upload>& into, Database database, std::vector<CloudItem> items,
                const BatchCompletion& completion) {
        CloudBatchResult result = CloudFailure{CloudFailure::Kind::unavailable, "unavailable"};
        {
            std::lock_guard lock(mutex_);
            if (accountAvailable) {
                CloudBatch batch;
                for (auto& item : items) {
                    if (std::ranges::find(refuse, item.recordName) != refuse.end())
                        batch.refused.push_back({item.recordName, "refused"});
                    else
                        batch.items.push_back(item);
                }
                if (!items.empty()) into.push_back({database, std::move(items)});
                result = std::move(batch);
            }
        }
        if (completion) completion(result);
    }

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
