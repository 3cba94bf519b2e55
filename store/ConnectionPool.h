#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "store/Connection.h"

namespace morlane {

// The connections of one database file in write-ahead-log mode: one writer,
// guarded by a mutex so writes run one at a time, and a few readers that read
// beside it and see the last committed state. Foreign keys are enforced on
// every connection.
class ConnectionPool {
public:
    struct Options {
        int readerCount = 4;
        // How long a connection waits for a lock held by another process
        // before it fails with SQLITE_BUSY.
        int busyTimeoutMilliseconds = 5000;
    };

    // Opens (creating when missing) the file and switches it to WAL.
    ConnectionPool(std::filesystem::path path, Options options);
    explicit ConnectionPool(std::filesystem::path path)
        : ConnectionPool(std::move(path), Options{}) {}
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Runs the work in BEGIN IMMEDIATE … COMMIT on the writer; when the work
    // or the commit fails the transaction is rolled back and the error passed on.
    // Not re-entrant: work must not start another write of the same pool.
    template <class Work>
    auto write(Work&& work) {
        return withResult(std::forward<Work>(work),
                          [this](const std::function<void(Connection&)>& f) { writeImpl(f); });
    }

    // The writer to itself, outside any transaction: for statements SQLite
    // ignores inside one, such as "PRAGMA foreign_keys".
    template <class Work>
    auto barrierWrite(Work&& work) {
        return withResult(std::forward<Work>(work),
                          [this](const std::function<void(Connection&)>& f) { barrierImpl(f); });
    }

    // Runs the work in one read transaction of a reader connection.
    template <class Work>
    auto read(Work&& work) {
        return withResult(std::forward<Work>(work),
                          [this](const std::function<void(Connection&)>& f) { readImpl(f); });
    }

private:
    template <class Work, class Runner>
    static auto withResult(Work&& work, Runner&& run) {
        using Result = std::invoke_result_t<Work&, Connection&>;
        if constexpr (std::is_void_v<Result>) {
            run([&](Connection& c) { work(c); });
        } else {
            std::optional<Result> result;
            run([&](Connection& c) { result.emplace(work(c)); });
            return std::move(*result);
        }
    }

    void writeImpl(const std::function<void(Connection&)>& work);
    void barrierImpl(const std::function<void(Connection&)>& work);
    void readImpl(const std::function<void(Connection&)>& work);

    std::unique_ptr<Connection> takeReader();
    void returnReader(std::unique_ptr<Connection> reader);

    std::filesystem::path path_;
    Options options_;
    std::mutex writerMutex_;
    std::unique_ptr<Connection> writer_;

    std::mutex readersMutex_;
    std::condition_variable readerReturned_;
    std::vector<std::unique_ptr<Connection>> idleReaders_;
    int openReaders_ = 0;
};

}  // namespace morlane
