#include "store/ConnectionPool.h"

#include <sqlite3.h>

#include "platform/PrivateFiles.h"

namespace morlane {

namespace {

// The error that made us roll back is the one worth reporting.
void rollbackIfOpen(Connection& connection) {
    if (connection.inTransaction()) connection.tryExecute("ROLLBACK");
}

void runInTransaction(Connection& connection, const char* begin,
                      const std::function<void(Connection&)>& work) {
    connection.execute(begin);
    try {
        work(connection);
        connection.execute("COMMIT");
    } catch (...) {
        rollbackIfOpen(connection);
        throw;
    }
}

}  // namespace

ConnectionPool::ConnectionPool(std::filesystem::path path, Options options)
    : path_(std::move(path)), options_(options) {
    try {
        makePrivateDatabaseFile(path_);
    } catch (const std::filesystem::filesystem_error& error) {
        throw DatabaseError(error.what());
    }
    writer_ = std::make_unique<Connection>(path_, options_.busyTimeoutMilliseconds);
    // SQLite quietly opens a file it may not write for reading only; every
    // save would then fail, so the file is refused here, where it can be named.
    if (writer_->isReadOnly())
        throw DatabaseError("the file is read-only, so nothing can be saved to it",
                            SQLITE_READONLY);
    auto mode = writer_->prepare("PRAGMA journal_mode = WAL");
    if (!mode.step() || !sameIdentifier(std::get<std::string>(mode.column(0)), "wal"))
        throw DatabaseError("cannot switch " + path_.string() + " to write-ahead logging");
    writer_->execute("PRAGMA foreign_keys = ON");
    // In WAL mode NORMAL keeps the file consistent after a crash; only the
    // last commits before a power loss can be lost.
    writer_->execute("PRAGMA synchronous = NORMAL");
}

ConnectionPool::~ConnectionPool() = default;

void ConnectionPool::writeImpl(const std::function<void(Connection&)>& work) {
    std::lock_guard lock(writerMutex_);
    runInTransaction(*writer_, "BEGIN IMMEDIATE", work);
}

void ConnectionPool::barrierImpl(const std::function<void(Connection&)>& work) {
    std::lock_guard lock(writerMutex_);
    try {
        work(*writer_);
    } catch (...) {
        rollbackIfOpen(*writer_);
        throw;
    }
    // Work that leaves a transaction open would block every later write.
    if (writer_->inTransaction()) {
        rollbackIfOpen(*writer_);
        throw DatabaseError("a transaction was left open on the writer");
    }
}

void ConnectionPool::readImpl(const std::function<void(Connection&)>& work) {
    auto reader = takeReader();
    try {
        runInTransaction(*reader, "BEGIN DEFERRED", work);
    } catch (...) {
        returnReader(std::move(reader));
        throw;
    }
    returnReader(std::move(reader));
}

std::unique_ptr<Connection> ConnectionPool::takeReader() {
    std::unique_lock lock(readersMutex_);
    readerReturned_.wait(
        lock, [&] { return !idleReaders_.empty() || openReaders_ < options_.readerCount; });
    if (!idleReaders_.empty()) {
        auto reader = std::move(idleReaders_.back());
        idleReaders_.pop_back();
        return reader;
    }
    ++openReaders_;
    lock.unlock();
    try {
        auto reader = std::make_unique<Connection>(path_, options_.busyTimeoutMilliseconds);
        reader->execute("PRAGMA foreign_keys = ON; PRAGMA query_only = ON");
        return reader;
    } catch (...) {
        std::lock_guard again(readersMutex_);
        --openReaders_;
        readerReturned_.notify_one();
        throw;
    }
}

void ConnectionPool::returnReader(std::unique_ptr<Connection> reader) {
    {
        std::lock_guard lock(readersMutex_);
        idleReaders_.push_back(std::move(reader));
    }
    readerReturned_.notify_one();
}

}  // namespace morlane
