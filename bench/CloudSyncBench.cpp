// Cloud sync against a real PostgreSQL server (MORLANE_TEST_PG, as test.sh
// and bench/cloud-side-by-side.sh start it):
// - a device's first fetch of a zone of 10,000 assistants and its merge into
//   a fresh SQLite file, from the start of sync to the merged token;
// - how long a change takes from its commit on one device to the other
//   device's "NotificationDatabaseChanges", over the server's pushes.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "store/Databasable.h"
#include "sync/PostgresCloud.h"
#include "tests/sync/PgScratch.h"
#include "tests/sync/SyncDevice.h"

namespace morlane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int zoneSize = 10'000;

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// One database with one user whose zone holds the records, for the run.
struct Server {
    static Server& shared() {
        static Server server;
        return server;
    }
    Server() : scratch(*test::testServer()) {
        user = scratch.addUser("bench");
        scratch.installSchema();
        PostgresCloud cloud(scratch.parametersFor(user, test::PgScratch::passwordOf(user)));
        cloud.checkAccount();
        cloud.createZone("pri-app");
        std::vector<CloudWrite> writes;
        for (int i = 0; i < zoneSize; ++i) {
            ChatAssistant a;
            a.id = "assistant-" + std::to_string(i);
            a.name = "Assistant number " + std::to_string(i);
            a.model = "gpt-4";
            a.instructions = "Answer questions about topic " + std::to_string(i) +
                             " briefly, and say so when you are not sure.";
            a.description = "A helper for topic " + std::to_string(i);
            a.createdAt = 1700000000 + i;
            const auto item = a.cloudItem();
            writes.push_back({"chatAssistant", item.recordName, item.fields, false});
            if (writes.size() == 1000) {
                cloud.modify("pri-app", writes);
                writes.clear();
            }
        }
    }
    std::unique_ptr<test::SyncDevice> device() {
        auto d = std::make_unique<test::SyncDevice>(CloudSync::postgres());
        d->configure(scratch.settingsFor(user), test::PgScratch::passwordOf(user));
        return d;
    }

    test::PgScratch scratch;
    std::string user;
};

bool haveServer(benchmark::State& state) {
    if (test::testServer()) return true;
    state.SkipWithError("MORLANE_TEST_PG is not set: run bench/cloud-side-by-side.sh");
    return false;
}

void BM_FirstFetchAndMergeOf10000(benchmark::State& state) {
    if (!haveServer(state)) return;
    auto& server = Server::shared();
    for (auto _ : state) {
        state.PauseTiming();
        auto device = server.device();
        state.ResumeTiming();
        device->start();
        if (!device->settle(std::chrono::minutes(2))) state.SkipWithError("sync did not settle");
        state.PauseTiming();
        const auto stored = device->assistantIds().size();
        if (stored != std::size_t(zoneSize)) state.SkipWithError("not every assistant was merged");
        device.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = zoneSize;
    state.counters["peak RSS MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_FirstFetchAndMergeOf10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// psql reading the same rows as the fetch, into nothing: the floor of what
// reading them takes. Its own peak memory comes from GNU time.
void BM_PsqlReadsTheSameRows(benchmark::State& state) {
    if (!haveServer(state)) return;
    auto& server = Server::shared();
    const auto settings = server.scratch.settingsFor(server.user);
    ::setenv("PGPASSWORD", test::PgScratch::passwordOf(server.user).c_str(), 1);
    const std::string command =
        "/usr/bin/time -f '%M' psql -X -At \"host=" + settings.host +
        " port=" + std::to_string(settings.port) + " dbname=" + settings.database +
        " user=" + server.user +
        "\" -c \"SELECT name, type, fields::text, change_number, deleted FROM morlane.records "
        "WHERE owner = current_user AND zone = 'pri-app' ORDER BY change_number\" "
        "2>&1 >/dev/null";
    double peakKilobytes = 0;
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        char line[128] = {};
        while (pipe && std::fgets(line, sizeof line, pipe)) peakKilobytes = std::atof(line);
        if (!pipe || ::pclose(pipe) != 0) state.SkipWithError("psql failed");
    }
    state.counters["records"] = zoneSize;
    state.counters["psql peak RSS MB"] = peakKilobytes / 1024.0;
}
BENCHMARK(BM_PsqlReadsTheSameRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The moment the other device's store announced its changes.
struct Arrival {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<Clock::time_point> at;
};

void BM_ChangeToOtherDevice(benchmark::State& state) {
    if (!haveServer(state)) return;
    auto& server = Server::shared();
    auto a = server.device();
    auto b = server.device();
    a->start();
    b->start();
    a->settle(std::chrono::minutes(2));
    b->settle(std::chrono::minutes(2));
    Arrival arrival;
    b->db->setDatabaseChangesObserver([&] {
        std::lock_guard lock(arrival.mutex);
        arrival.at = Clock::now();
        arrival.arrived.notify_all();
    });
    std::vector<double> latencies;
    int round = 0;
    for (auto _ : state) {
        ChatAssistant changed;
        changed.id = "assistant-0";
        changed.name = "Renamed " + std::to_string(++round);
        changed.isInCloud = true;
        std::optional<Clock::time_point> committed;
        std::mutex mutex;
        {
            std::lock_guard lock(arrival.mutex);
            arrival.at.reset();
        }
        a->sync->updateItems(CloudService::Database::privateZone, {changed.cloudItem()},
                             [&](const CloudBatchResult&) {
                                 std::lock_guard lock(mutex);
                                 committed = Clock::now();
                             });
        std::unique_lock lock(arrival.mutex);
        if (!arrival.arrived.wait_for(lock, std::chrono::seconds(10),
                                      [&] { return arrival.at.has_value(); })) {
            state.SkipWithError("the change did not arrive");
            break;
        }
        lock.unlock();
        a->sync->waitUntilIdle(std::chrono::seconds(10));
        std::lock_guard done(mutex);
        const auto latency = std::chrono::duration<double>(*arrival.at - *committed).count();
        latencies.push_back(std::max(latency, 0.0));
        state.SetIterationTime(std::max(latency, 0.0));
        // The pushes of the main thread pile up otherwise.
        b->scheduler.runPending();
        a->scheduler.runPending();
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        auto at = [&](double q) {
            return latencies[std::size_t(q * double(latencies.size() - 1))] * 1e3;
        };
        state.counters["p50 ms"] = at(0.5);
        state.counters["p95 ms"] = at(0.95);
        state.counters["max ms"] = latencies.back() * 1e3;
    }
}
BENCHMARK(BM_ChangeToOtherDevice)->Unit(benchmark::kMillisecond)->Iterations(200)->UseManualTime();

}  // namespace
}  // namespace morlane

BENCHMARK_MAIN();
