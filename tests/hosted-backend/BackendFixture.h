#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ai-client/CurlURLSession.h"
#include "engine/ChatError.h"
#include "hosted-backend/BackendService.h"
#include "hosted-backend/HostedBackendError.h"
#include "hosted-backend/HostedBackendSettings.h"
#include "platform/InMemoryDefaults.h"
#include "platform/InMemorySecretStore.h"
#include "tests/hosted-backend/CountingTransport.h"
#include "tests/support/FakeHostedBackend.h"
#include "tests/support/PumpedScheduler.h"

namespace morlane::test {

// Hears the service's auth events, with what `user` showed at each and
// whether it came on the main thread.
class RecordingSubscriber final : public BackendSubscriber {
public:
    explicit RecordingSubscriber(const Scheduler& scheduler) : scheduler_(scheduler) {}
    void authStateChanged(AuthEvent event) override {
        events.push_back(event);
        onMainThread = onMainThread && scheduler_.isMainThread();
        if (watched) usersSeen.push_back(watched->user().value());
    }
    std::vector<AuthEvent> events;
    std::vector<std::optional<User>> usersSeen;
    bool onMainThread = true;
    BackendService* watched = nullptr;

private:
    const Scheduler& scheduler_;
};

// The outcome of one operation, once its completion has run.
template <class T>
struct Awaited {
    std::optional<Result<T>> result;
    BackendService::Completion<T> completion() {
        return [this](Result<T> r) { result.emplace(std::move(r)); };
    }
};

struct AwaitedDone {
    std::optional<std::exception_ptr> error;
    BackendService::Done done() {
        return [this](std::exception_ptr e) { error = e; };
    }
};

// A service over the fake backend on loopback, in-memory settings and
// keychain, and virtual time whose clock the service reads too.
// Public, so that tables of cases can set the fixture up.
class BackendFixture : public ::testing::Test {
public:
    using TimePoint = BackendService::TimePoint;

    BackendFixture() { configure(fake.address(), fake.publicKey()); }
    void TearDown() override {
        EXPECT_EQ(fake.requestsWithoutKey(), 0u) << "an API request went without the public key";
    }

    void configure(const std::string& address, const std::string& key) {
        defaults.set(HostedBackendSettings::addressKey(), address);
        defaults.set(HostedBackendSettings::publicKeyKey(), key);
    }

    BackendService& start() {
        service = BackendService::make({.scheduler = scheduler,
                                        .defaults = defaults,
                                        .secrets = secrets,
                                        .transport = transport,
                                        .clock = [this] { return now(); },
                                        .requestTimeout = requestTimeout});
        events->watched = service.get();
        service->eventBus().subscribe(events);
        scheduler.manual.runPending();
        return *service;
    }

    // Virtual time, plus a skew that moves the clock without running timers
    // (a machine waking from sleep, a timer that fires late).
    TimePoint now() const {
        return epoch + std::chrono::duration_cast<TimePoint::duration>(
                           std::chrono::duration<double>(scheduler.manual.now() + clockSkew));
    }

    // Runs the main thread until `done`, bounded in real time. Conditions
    // that change without anything being posted (the fake's counters) are
    // looked at again every few milliseconds.
    template <class Predicate>
    void pumpUntil(Predicate done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!scheduler.pumpUntil(done, std::chrono::milliseconds(5))) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no answer in time";
        }
    }
    template <class T>
    const Result<T>& wait(Awaited<T>& awaited) {
        pumpUntil([&] { return awaited.result.has_value(); });
        return *awaited.result;
    }
    std::exception_ptr wait(AwaitedDone& awaited) {
        pumpUntil([&] { return awaited.error.has_value(); });
        return awaited.error.value_or(nullptr);
    }

    // Signs in an account of the fake by password, waiting for it.
    User signIn(const std::string& email = "ada@example.org",
                const std::string& password = "correct horse") {
        fake.addAccount(email, password);
        Awaited<User> signedIn;
        service->signIn(email, password, signedIn.completion());
        const auto& result = wait(signedIn);
        EXPECT_TRUE(result.isSuccess()) << localizedDescription(result.error());
        return result.isSuccess() ? result.value() : User{};
    }

    std::optional<std::string> keptItem() const {
        return secrets.text(std::string(BackendService::sessionItem));
    }
    std::optional<BackendSession> keptSession() const {
        const auto text = keptItem();
        return text ? sessionFromStoredText(*text) : std::nullopt;
    }

    const TimePoint epoch = std::chrono::sys_days{std::chrono::year{2024} / 6 / 1};
    double requestTimeout = 20;
    double clockSkew = 0;

    FakeHostedBackend fake;
    PumpedScheduler scheduler;
    InMemoryDefaults defaults;
    InMemorySecretStore secrets;
    std::shared_ptr<CountingTransport> transport = std::make_shared<CountingTransport>();
    std::shared_ptr<RecordingSubscriber> events = std::make_shared<RecordingSubscriber>(scheduler);
    std::shared_ptr<BackendService> service;
};

inline std::string messageOf(std::exception_ptr error) {
    return localizedDescription(error);
}

}  // namespace morlane::test
