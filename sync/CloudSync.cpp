// Cloud sync's life: start, settings, account checks, the push listener and
// reconnecting with back-off.

#include "sync/CloudSync.h"

#include "platform/Console.h"
#include "store/AppDatabase.h"
#include "sync/PostgresCloud.h"

namespace morlane {

namespace {

// An interrupted problem would land in the default case, so refreshAccount and goOffline return
// before calling this for one.
CloudAccountStatus statusOf(const CloudProblem& problem) {
    using State = CloudAccountStatus::State;
    switch (problem.kind) {
        case CloudProblem::Kind::unreachable:
            return {State::unreachable, problem.message};
        case CloudProblem::Kind::authentication:
            return {State::authentication, problem.message};
        case CloudProblem::Kind::schema:
            return {State::schema, problem.message};
        default:
            return {State::server, problem.message};
    }
}

}  // namespace

// The constructor is private, which rules out make_shared. The object must be owned by a
// shared_ptr, since onMain relies on weak_from_this().
std::shared_ptr<CloudSync> CloudSync::make(Services services, Options options) {
    return std::shared_ptr<CloudSync>(new CloudSync(std::move(services), std::move(options)));
}

CloudSync::DatabaseFactory CloudSync::postgres() {
    return [](const CloudServerSettings& settings, const std::optional<std::string>& password) {
        return std::make_unique<PostgresCloud>(settings.connectionParameters(password));
    };
}

// The later initializers read the members, as the parameters have been moved from by then. This
// relies on services_ and options_ being declared before bus_ and nextRetry_.
CloudSync::CloudSync(Services services, Options options)
    : services_(std::move(services)),
      options_(std::move(options)),
      bus_(services_.scheduler),
      nextRetry_(options_.firstRetrySeconds) {}

CloudSync::~CloudSync() {
    stop();
}

void CloudSync::stop() {
    // Lets the destructor follow an explicit stop() without doing the work twice.
    if (stopped_.exchange(true)) return;
    retryTimer_.cancel();
    {
        // Held only for the interrupt: a running job may need this mutex to replace the database,
        // so keeping it while the worker is stopped could deadlock.
        std::lock_guard lock(databaseMutex_);
        if (database_) database_->interrupt();
    }
    worker_.stop();
    // The worker is gone: what it owned can go from here.
    listener_.reset();
    std::lock_guard lock(databaseMutex_);
    database_.reset();
}

std::shared_ptr<AppDatabase> CloudSync::store() const {
    std::lock_guard lock(storeMutex_);
    return store_;
}

void CloudSync::subscribe(std::weak_ptr<CloudSubscriber> subscriber) {
    if (auto alive = subscriber.lock()) bus_.subscribe(alive);
}

// Posted work does not keep the object alive. It is dropped if the object is gone or stopped by
// the time the main thread gets to it.
void CloudSync::onMain(std::function<void(CloudSync&)> work) {
    services_.scheduler.post([weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock(); self && !self->stopped_) work(*self);
    });
}

void CloudSync::readSettingsThen(
    std::function<void(CloudServerSettings, std::optional<std::string>)> job) {
    auto settings = CloudServerSettings::load(services_.defaults);
    auto password = CloudServerSettings::loadPassword(services_.secrets);
    if (settings.isConfigured()) accountStatus_.set({CloudAccountStatus::State::checking, {}});
    // The count goes up on the main thread and travels with the job, tying later account answers
    // to this reading. Worker jobs can hold a plain `this` because stop() ends the worker before
    // the members go.
    worker_.post([this, reading = ++settingsRead_, job = std::move(job),
                  settings = std::move(settings), password = std::move(password)]() mutable {
        settingsApplied_ = reading;
        job(std::move(settings), std::move(password));
    });
}

void CloudSync::startSync(std::shared_ptr<AppDatabase> store) {
    {
        std::lock_guard lock(storeMutex_);
        store_ = std::move(store);
    }
    readSettingsThen([this](CloudServerSettings settings, std::optional<std::string> password) {
        // Comes first because applySettings can go straight on to a fetch chain.
        loadChangeToken();
        applySettings(std::move(settings), std::move(password));
    });
}

void CloudSync::settingsChanged() {
    retryTimer_.cancel();
    readSettingsThen([this](CloudServerSettings settings, std::optional<std::string> password) {
        applySettings(std::move(settings), std::move(password));
    });
}

void CloudSync::applySettings(CloudServerSettings settings, std::optional<std::string> password) {
    // Unchanged settings keep their connections, but the account is still checked again and the
    // back-off starts over.
    if (settings != settings_ || password != password_) {
        dropConnections();
        settings_ = std::move(settings);
        password_ = std::move(password);
    }
    nextRetry_ = options_.firstRetrySeconds;
    refreshAccount();
}

void CloudSync::dropListener() {
    listener_.reset();
    // Whatever the old listener still reports is no longer of interest.
    ++listenerGeneration_;
}

void CloudSync::dropConnections() {
    dropListener();
    std::lock_guard lock(databaseMutex_);
    database_.reset();
}

// Runs the whole way from settings to a working sync: database, account check, zone, listener,
// fetch chain. Each step needs the one before it, so a failure ends the run. Clearing
// retryPending_ first turns a retry job already queued into a no-op.
void CloudSync::refreshAccount() {
    retryPending_ = false;
    if (!settings_.isConfigured()) {
        dropConnections();
        setAccount({CloudAccountStatus::State::notConfigured, {}});
        return;
    }
    if (!database_) {
        // Made outside the lock, so that stop() on the main thread does not wait for the factory
        // to get at the mutex.
        auto made = services_.databases(settings_, password_);
        std::lock_guard lock(databaseMutex_);
        database_ = std::move(made);
    }
    // Called without the mutex, which stop() needs in order to interrupt this very call. That
    // works because only the worker replaces database_ while it runs.
    if (auto problem = database_->checkAccount()) {
        if (problem->kind == CloudProblem::Kind::interrupted) return;
        dropListener();
        setAccount(statusOf(*problem));
        // A refused sign-in waits for the user. Anything else may pass by
        // itself: a server starting or stopping (which can look like a
        // refusal), tables an administrator is about to make.
        if (problem->kind != CloudProblem::Kind::authentication) scheduleRetry();
        return;
    }
    nextRetry_ = options_.firstRetrySeconds;
    setAccount({CloudAccountStatus::State::available, {}});
    if (!createZoneIfNeeded()) return;
    startListener();
    runChain();
}

void CloudSync::setAccount(CloudAccountStatus status) {
    available_ = status.available();
    bus_.publish(CloudAction{CloudAction::AccountAvailable{status.available()}});
    // If the settings change while reading 1 is being checked, settingsRead_ is 2 when this runs,
    // so the answer tagged 1 is dropped.
    onMain([status, reading = settingsApplied_](CloudSync& self) {
        if (reading == self.settingsRead_) self.accountStatus_.set(status);
    });
}

// Several failures may report the same outage. Only the first changes the status, and a pending
// retry is left alone, since scheduling another would double the delay again.
void CloudSync::goOffline(const CloudProblem& problem) {
    if (problem.kind == CloudProblem::Kind::interrupted) return;
    dropListener();
    if (available_) setAccount(statusOf(problem));
    if (!retryPending_) scheduleRetry();
}

void CloudSync::scheduleRetry() {
    retryPending_ = true;
    const double delay = nextRetry_;
    // With the default options the waits are 1, 2, 4, 8, 16, 32 and then 60 seconds for each
    // further try.
    nextRetry_ = std::min(nextRetry_ * 2, options_.lastRetrySeconds);
    onMain([delay](CloudSync& self) {
        self.retryTimer_ = self.services_.scheduler.after(delay, [weak = self.weak_from_this()] {
            // The job gets a raw pointer because a job holding the last reference would run the
            // destructor, and with it worker_.stop(), on the worker itself.
            if (auto alive = weak.lock())
                alive->worker_.post([raw = alive.get()] {
                    if (raw->retryPending_) raw->refreshAccount();
                });
        });
    });
}

void CloudSync::startListener() {
    if (listener_) return;
    const auto generation = ++listenerGeneration_;
    // Each callback posts its work instead of doing it in the listener's call, so goOffline can
    // destroy the listener from there. The generation is compared when the job runs, which
    // discards reports still queued from a dropped listener.
    auto onWorker = [this, generation](std::function<void()> work) {
        worker_.post([this, generation, work = std::move(work)] {
            if (generation == listenerGeneration_) work();
        });
    };
    listener_ = database_->listen({
        .connected =
            [this, onWorker] {
                onWorker([this] {
                    services_.defaults.set(CloudDefaultsKeys::isPriZoneSubscribed(), true);
                    // Numbers still waiting for pushes from before this connection would otherwise
                    // linger in the set.
                    ownPushes_.clear();
                    // Whatever changed before the listener was there.
                    requestFetch();
                });
            },
        .push = [this,
                 onWorker](const CloudPush& push) { onWorker([this, push] { onPush(push); }); },
        .lost =
            [this, onWorker](const CloudProblem& problem) {
                onWorker([this, problem] {
                    consoleLine("Cloud push listener lost: " + problem.message);
                    goOffline(problem);
                });
            },
    });
}

bool CloudSync::createZoneIfNeeded() {
    if (services_.defaults.get(CloudDefaultsKeys::isPriZoneCreated())) return true;
    if (auto problem = database_->createZone(std::string(zoneName))) {
        consoleLine("创建zone失败:" + problem->message);
        if (problem->kind == CloudProblem::Kind::unreachable) goOffline(*problem);
        return false;
    }
    // Set only after the server has made the zone, so a failed attempt is repeated at the next
    // refreshAccount.
    services_.defaults.set(CloudDefaultsKeys::isPriZoneCreated(), true);
    return true;
}

}  // namespace morlane
