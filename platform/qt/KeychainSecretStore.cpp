/*
 * Answers secrets from memory and mirrors them in the system keychain through QtKeychain jobs.
 * load() starts one read job per name and finishRead() files the answers, until all are in or the
 * time limit ends the wait. A write changes memory at once, then waits in a queue that
 * startNextWrite(), runJob() and finishWrite() work off one at a time on the thread of context_.
 * The mutex guards the maps and the unavailable reason, which other threads may use; the queue and
 * its flag have no lock and belong to that one thread.
 */
#include "platform/qt/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <set>

namespace morlane {

namespace {

QByteArray toQByteArray(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Compares with the thread the given object lives in, whichever that is.
bool onMainThread(const QObject& context) {
    return QThread::currentThread() == context.thread();
}

// The keychain's own words, or its error code when it gives none.
QString describe(const QKeychain::Job& job) {
    const QString text = job.errorString();
    return text.isEmpty() ? QStringLiteral("keychain error %1").arg(static_cast<int>(job.error()))
                          : text;
}

}  // namespace

// The state of one load() call, shared by its time limit and its read jobs, so it lives until the
// last of them lets go.
struct KeychainSecretStore::Loading {
    int remaining = 0;
    bool finished = false;
    std::function<void()> loaded;
    QTimer limit;
    // Names whose read has not come back yet; on a time-out they are what gets reported.
    std::vector<std::string> unanswered;
    // Failing items by the keychain's description, so one cause is told once.
    std::map<std::string, std::vector<std::string>> failures;
};

KeychainSecretStore::KeychainSecretStore(FailureSink sink)
    : KeychainSecretStore(std::move(sink), Options{}) {}

KeychainSecretStore::KeychainSecretStore(FailureSink sink, Options options)
    : sink_(std::move(sink)), options_(std::move(options)) {}

KeychainSecretStore::~KeychainSecretStore() = default;

// The prefix is added only towards the keychain; the maps in memory use the bare name.
QString KeychainSecretStore::keyOf(const std::string& name) const {
    return QString::fromStdString(options_.keyPrefix + name);
}

// ---- reading ------------------------------------------------------------

void KeychainSecretStore::load(const std::vector<std::string>& names, std::function<void()> loaded,
                               std::chrono::milliseconds limit) {
    auto loading = std::make_shared<Loading>();
    loading->loaded = std::move(loaded);
    loading->remaining = static_cast<int>(names.size());
    loading->unanswered = names;
    if (names.empty()) {
        // With no names no job would ever call back, so the callback is posted instead. It runs
        // after load() has returned, as it does when there are names.
        QMetaObject::invokeMethod(
            &context_, [loading] { loading->loaded(); }, Qt::QueuedConnection);
        return;
    }
    loading->limit.setSingleShot(true);
    QObject::connect(&loading->limit, &QTimer::timeout, &context_, [this, loading, limit] {
        if (loading->finished) return;
        std::string items;
        for (const auto& name : loading->unanswered) items += (items.empty() ? "" : ", ") + name;
        // Whole seconds, rounded down: a limit of 2500 ms reads "no answer within 2 s". All
        // missing names go in as one joined item.
        loading->failures["no answer within " + std::to_string(limit.count() / 1000) + " s"] = {
            items};
        loading->remaining = 0;
        // The empty name makes finishRead() skip the filing of an item, and the zero count lets it
        // go straight on to the end.
        finishRead(loading, {}, std::nullopt, std::nullopt);
    });
    loading->limit.start(limit);

    for (const auto& name : names) {
        // The job is a child of context_, and a QObject must live in its parent's thread, so
        // load() belongs on that thread.
        auto* job = new QKeychain::ReadPasswordJob(options_.service, &context_);
        job->setKey(keyOf(name));
        QObject::connect(job, &QKeychain::Job::finished, &context_,
                         [this, loading, name](QKeychain::Job* finished) {
                             auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
                             std::optional<Bytes> value;
                             std::optional<QString> error;
                             if (read->error() == QKeychain::NoError) {
                                 const QByteArray bytes = read->binaryData();
                                 value = Bytes(bytes.begin(), bytes.end());
                             } else if (read->error() != QKeychain::EntryNotFound) {
                                 // An item that is not in the keychain is no failure: value and
                                 // error both stay empty and the name is filed as having no value.
                                 error = describe(*read);
                             }
                             // The job goes once this returns; the rest runs
                             // a turn later, so a job that answers inside
                             // start() cannot re-enter this store.
                             QMetaObject::invokeMethod(
                                 &context_,
                                 [this, loading, name, value = std::move(value), error] {
                                     finishRead(loading, name, value, error);
                                 },
                                 Qt::QueuedConnection);
                         });
        job->start();
    }
}

// Files one answer and, once none is outstanding, ends the load. It is reached from each job and
// from the time limit, whichever comes first; finished makes the ending happen once.
void KeychainSecretStore::finishRead(const std::shared_ptr<Loading>& loading,
                                     const std::string& name, std::optional<Bytes> value,
                                     const std::optional<QString>& error) {
    if (loading->finished) return;  // too late: the start-up went on without it
    if (!name.empty()) {
        std::erase(loading->unanswered, name);
        --loading->remaining;
        if (error) {
            loading->failures[error->toStdString()].push_back(name);
        } else {
            std::lock_guard lock(mutex_);
            // A write made meanwhile wins; the read only tells what the
            // keychain held before it.
            if (queuedPerItem_.contains(name)) {
                // This name has writes in the queue, so memory_ already shows the newer value.
                // What was read becomes the value to fall back to should those writes fail.
                confirmed_[name] = std::move(value);
            } else {
                memory_[name] = std::move(value);
            }
        }
    }
    if (loading->remaining > 0) return;
    loading->finished = true;
    loading->limit.stop();
    // Its time-out handler holds the loading; let both go.
    QObject::disconnect(&loading->limit, nullptr, nullptr, nullptr);
    {
        std::lock_guard lock(mutex_);
        if (loading->failures.empty()) {
            unavailable_.reset();
        } else {
            // The map is sorted, so with several causes the reason kept is the first by its text,
            // not the first to occur.
            unavailable_ = loading->failures.begin()->first;
        }
    }
    for (const auto& [description, items] : loading->failures) {
        std::string names;
        for (const auto& item : items) names += (names.empty() ? "" : ", ") + item;
        if (sink_) sink_({Failure::Operation::read, names, description});
    }
    // Called last and outside the lock, so the callback can call data(), which takes the same
    // mutex.
    if (loading->loaded) loading->loaded();
}

std::optional<std::string> KeychainSecretStore::unavailableReason() const {
    std::lock_guard lock(mutex_);
    return unavailable_;
}

// Never asks the keychain. A name that was not loaded and one without a value both give nullopt.
std::optional<Bytes> KeychainSecretStore::data(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto found = memory_.find(name);
    if (found == memory_.end()) return std::nullopt;
    return found->second;
}

// ---- writing ------------------------------------------------------------

void KeychainSecretStore::setData(const std::string& name, std::optional<Bytes> value, Done done) {
    enqueue({name, std::move(value), false, std::move(done)});
}

void KeychainSecretStore::setText(const std::string& name, const std::optional<std::string>& value,
                                  Done done) {
    std::optional<Bytes> bytes;
    // An absent value stays absent and means removal, while an empty text is still a value to
    // store.
    if (value) bytes = toBytes(*value);
    enqueue({name, std::move(bytes), true, std::move(done)});
}

void KeychainSecretStore::enqueue(Write write) {
    {
        std::lock_guard lock(mutex_);
        // The first queued write of a name notes what memory held before it. Later ones leave that
        // note alone, as memory then holds a value not yet confirmed. Example: with A stored,
        // writing B and then C gives a count of 2, A confirmed and C in memory.
        if (queuedPerItem_[write.name]++ == 0) {
            auto found = memory_.find(write.name);
            confirmed_[write.name] = found == memory_.end() ? std::nullopt : found->second;
        }
        // Readers see the new value from here on, before the keychain has answered.
        memory_[write.name] = write.value;
    }
    auto queue = [this, write = std::move(write)]() mutable {
        queue_.push_back(std::move(write));
        startNextWrite();
    };
    if (onMainThread(context_)) {
        queue();
    } else {
        // Writes from other threads are handed over to the thread of context_, the only one that
        // touches the queue.
        QMetaObject::invokeMethod(&context_, std::move(queue), Qt::QueuedConnection);
    }
}

void KeychainSecretStore::startNextWrite() {
    // One write at a time: the running one stays at the front of the queue until finishWrite()
    // takes it off, so both of its jobs find it there.
    if (writing_ || queue_.empty()) return;
    writing_ = true;
    // The keychain files text and data as different items under one name,
    // and a write of one kind leaves an item of the other kind in place, to
    // be read instead. So every write clears the name first.
    runJob(new QKeychain::DeletePasswordJob(options_.service, &context_), true,
           [this](bool removed, const QString& error) {
               const Write& next = queue_.front();
               // Ends here in two cases: the clearing failed, so nothing new is written and the
               // old item counts as still there; or no value was given, so clearing was the whole
               // task.
               if (!removed || !next.value) {
                   finishWrite(removed, error, !next.value, removed);
                   return;
               }
               auto* job = new QKeychain::WritePasswordJob(options_.service, &context_);
               if (next.asText) {
                   // Text is filed as a QString and so must be decoded from UTF-8; other bytes
                   // would not survive that, which is why data takes the binary form.
                   job->setTextData(QString::fromUtf8(toQByteArray(*next.value)));
               } else {
                   job->setBinaryData(toQByteArray(*next.value));
               }
               runJob(job, false, [this](bool stored, const QString& writeError) {
                   finishWrite(stored, writeError, false, true);
               });
           });
}

// Runs one job for the write at the front of the queue and passes on whether it succeeded, with an
// error text that is empty on success. Set removing for a delete, so that a missing item counts as
// success.
void KeychainSecretStore::runJob(QKeychain::Job* job, bool removing,
                                 std::function<void(bool, const QString&)> then) {
    job->setKey(keyOf(queue_.front().name));
    QObject::connect(job, &QKeychain::Job::finished, &context_,
                     [this, removing, then = std::move(then)](QKeychain::Job* finished) {
                         const auto error = finished->error();
                         // Deleting what is not there leaves the wanted state.
                         const bool done = error == QKeychain::NoError ||
                                           (removing && error == QKeychain::EntryNotFound);
                         const QString description = done ? QString() : describe(*finished);
                         // The job goes once this returns; the rest runs a
                         // turn later, so a job that answers inside start()
                         // cannot re-enter this store.
                         QMetaObject::invokeMethod(
                             &context_, [then, done, description] { then(done, description); },
                             Qt::QueuedConnection);
                     });
    job->start();
}

// Settles the front write. stored means the keychain now holds what was asked for, including
// nothing after a removal; cleared means the old item is gone even if the new one was not filed.
void KeychainSecretStore::finishWrite(bool stored, const QString& error, bool removing,
                                      bool cleared) {
    Write write = std::move(queue_.front());
    queue_.pop_front();
    writing_ = false;
    {
        std::lock_guard lock(mutex_);
        if (stored) {
            confirmed_[write.name] = write.value;
        } else if (cleared) {
            // Cleared, then the write failed: nothing is filed any more.
            confirmed_[write.name] = std::nullopt;
        }
        if (stored) {
            unavailable_.reset();
        } else {
            unavailable_ = error.toStdString();
        }
        // Only the last queued write of a name brings memory back to what the keychain holds.
        // Going on with B and C: B is stored, so B is confirmed and the count is 1; if C is then
        // cleared but not written, nothing is confirmed, the count reaches 0 and data() gives
        // nullopt.
        if (--queuedPerItem_[write.name] == 0) {
            memory_[write.name] = confirmed_[write.name];
            confirmed_.erase(write.name);
            queuedPerItem_.erase(write.name);
        }
    }
    if (!stored && sink_) {
        sink_({removing ? Failure::Operation::remove : Failure::Operation::write, write.name,
               error.toStdString()});
    }
    // The lock is released and writing_ is already false, so done may read or queue again. If it
    // starts a write itself, the startNextWrite() below finds one running and returns.
    if (write.done)
        write.done({.stored = stored, .reason = stored ? std::string() : error.toStdString()});
    startNextWrite();
    if (queue_.empty() && idle_) idle_();
}

// Reads the queue without a lock, so it is meant for the thread of context_.
bool KeychainSecretStore::hasPendingWrites() const {
    return writing_ || !queue_.empty();
}

// Blocks its caller but keeps an event loop running, since the job answers arrive as queued calls
// and would otherwise never be handled. Returns false if the limit passes with writes left; those
// stay queued.
bool KeychainSecretStore::waitForWrites(std::chrono::milliseconds limit) {
    if (!hasPendingWrites()) return true;
    QEventLoop loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    idle_ = [&loop] { loop.quit(); };
    loop.exec();
    // The callback refers to the local loop, so it must be gone before this returns.
    idle_ = nullptr;
    return !hasPendingWrites();
}

}  // namespace morlane
