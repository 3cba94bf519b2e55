#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/SecretStore.h"

namespace QKeychain {
class Job;
}

namespace morlane {

// The secret items in the desktop keychain (the freedesktop Secret Service,
// through qtkeychain), filed under one service with the key prefix before
// each item's name. Its plain-text fallback is never switched on: where no
// keychain answers, nothing is written anywhere else.
//
// The keychain answers asynchronously on the main event loop, and the chat
// engine reads items synchronously. So the items the program knows are read
// once at start-up (`load`, before anything reads them) and kept in memory;
// reads are served from there, on any thread. Writes change memory at once
// and go to the keychain one at a time, in the order they were made; `done`
// runs on the main thread when the keychain has answered. A write the
// keychain refuses is reported and undone in memory (unless a later write of
// the same item is still queued). Deleting an item that is not there
// succeeds.
class KeychainSecretStore final : public SecretStore {
public:
    struct Failure {
        enum class Operation { read, write, remove };
        Operation operation;
        std::string item;
        // The keychain's own description of what went wrong.
        std::string description;
    };
    // Told of every failure other than an absent item, on the main thread.
    using FailureSink = std::function<void(const Failure&)>;

    struct Options {
        QString service = QStringLiteral("com.veldarine.gpt");
        std::string keyPrefix = "com.veldarine.gpt.";
    };

    explicit KeychainSecretStore(FailureSink sink);
    KeychainSecretStore(FailureSink sink, Options options);
    ~KeychainSecretStore() override;
    KeychainSecretStore(const KeychainSecretStore&) = delete;
    KeychainSecretStore& operator=(const KeychainSecretStore&) = delete;

    // Reads the named items into memory. `loaded` runs on the main thread
    // once every read has answered, or when `limit` has passed (answers after
    // that are dropped and the silence is reported as a read failure). Call
    // on the main thread, once, before the first read.
    void load(const std::vector<std::string>& names, std::function<void()> loaded,
              std::chrono::milliseconds limit = std::chrono::seconds(10));

    std::optional<Bytes> data(const std::string& name) const override;
    // The keychain's description of the last failure to read at start-up or
    // to write, until a later write is stored.
    std::optional<std::string> unavailableReason() const override;
    void setData(const std::string& name, std::optional<Bytes> value, Done done = {}) override;
    void setText(const std::string& name, const std::optional<std::string>& value,
                 Done done = {}) override;

    // For quitting: runs the event loop until every queued write has been
    // answered or `limit` has passed; true when none is left. Main thread.
    bool waitForWrites(std::chrono::milliseconds limit);
    // Main thread.
    bool hasPendingWrites() const;

private:
    struct Write {
        std::string name;
        std::optional<Bytes> value;
        bool asText = false;
        Done done;
    };
    struct Loading;

    void enqueue(Write write);
    void startNextWrite();
    // Runs a keychain job for the write at the front of the queue; `then`
    // gets whether it did what was asked, a turn after it answered.
    void runJob(QKeychain::Job* job, bool removing, std::function<void(bool, const QString&)> then);
    // `cleared`: the item's old value is gone from the keychain either way.
    void finishWrite(bool stored, const QString& error, bool removing, bool cleared);
    void finishRead(const std::shared_ptr<Loading>& loading, const std::string& name,
                    std::optional<Bytes> value, const std::optional<QString>& error);
    QString keyOf(const std::string& name) const;

    FailureSink sink_;
    Options options_;
    // Owns the keychain jobs; lives on the main thread.
    QObject context_;

    mutable std::mutex mutex_;
    std::map<std::string, std::optional<Bytes>> memory_;
    std::optional<std::string> unavailable_;
    // Main thread only: what the keychain holds as far as known, for items
    // with writes under way, and how many of those are queued per item.
    std::map<std::string, std::optional<Bytes>> confirmed_;
    std::map<std::string, int> queuedPerItem_;
    std::deque<Write> queue_;
    bool writing_ = false;
    // Set while quitting waits for the queue to empty.
    std::function<void()> idle_;
};

}  // namespace morlane
