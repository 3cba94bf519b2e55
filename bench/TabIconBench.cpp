// The shared tab-icon list at its size after years of uploads: 5,000 rows in
// the fake hosted backend on loopback, a real database file, the real icon
// loading of the view model.
//
// BM_LoadChatIcons: one loadChatIcons from the call to the published list,
// with the same 5,000 icons already stored (the usual case: every start after
// the first). Counters: main_ms (all main-thread work of the load: the call,
// publishing the stored list, starting the request, publishing the answer;
// under 16 ms, a frame), longest_main_ms (its longest single piece),
// total_ms (to the end, network and background work included).
//
// BM_DecodeIconRows: the 5,000 rows from JSON to records, as the backend's
// worker does off the main thread. BM_StoreIconRows: saving the 5,000 icons
// (update or insert, one transaction) and reading them back in order, as the
// store thread does.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ai-client/CurlURLSession.h"
#include "bench/EngineBenchSupport.h"
#include "engine/ChatAssistantLibrary.h"
#include "engine/ChatClientFactory.h"
#include "engine/ChatViewModel.h"
#include "engine/TokenCounter.h"
#include "hosted-backend/BackendService.h"
#include "hosted-backend/HostedBackendSettings.h"
#include "hosted-backend/MorlaneIconCoding.h"
#include "hosted-backend/TabIconLoading.h"
#include "platform/InMemoryDefaults.h"
#include "platform/InMemorySecretStore.h"
#include "platform/NotificationCenter.h"
#include "store/AppDatabase.h"
#include "store/Databasable.h"
#include "tests/support/FakeHostedBackend.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

using bench::Clock;
using bench::NoStore;
using bench::QuietToaster;
using bench::TimedQueue;

constexpr int rowCount = 5000;

std::vector<MorlaneIcon> manyIcons() {
    std::vector<MorlaneIcon> icons;
    const Date start = std::chrono::sys_days{std::chrono::year{2023} / 1 / 1};
    for (int i = 0; i < rowCount; ++i) {
        const std::string id = makeUuidString();
        icons.push_back(
            {.id = id,
             .name = "icon number " + std::to_string(i),
             .url = "https://backend.example/storage/v1/object/public/MorlaneIcon/" + id + ".png",
             .created = start + std::chrono::minutes(i),
             .isInCloud = true});
    }
    return icons;
}

Json manyRows() {
    Json rows = Json::array();
    for (const auto& icon : manyIcons()) rows.push_back(toJson(icon));
    return rows;
}

class NoTokens final : public TokenCounter {
public:
    bool isReady() const override { return false; }
    std::int64_t count(std::string_view) const override { return 0; }
};

struct Setup {
    Setup() {
        for (const Json& row : manyRows()) fake.addRow(row);
        defaults.set(HostedBackendSettings::addressKey(), fake.address());
        defaults.set(HostedBackendSettings::publicKeyKey(), fake.publicKey());
        // Every start after the first finds the list stored already.
        Databasable<MorlaneIcon>::saveAll(
            *db,
            fromJson<std::vector<MorlaneIcon>>(Json(fake.rows(test::FakeHostedBackend::table))),
            SaveDatabaseConfiguration::standard);
        backend = BackendService::make({.scheduler = scheduler,
                                        .defaults = defaults,
                                        .secrets = secrets,
                                        .transport = transport});
        loading = std::make_unique<TabIconLoading>(
            TabIconLoading::Dependencies{scheduler, backend, db, store, toaster});
        model = ChatViewModel::make({.scheduler = scheduler,
                                     .defaults = defaults,
                                     .secrets = secrets,
                                     .notifications = notifications,
                                     .toaster = toaster,
                                     .store = store,
                                     .clients = clients,
                                     .tokens = tokens,
                                     .cloud = cloud,
                                     .icons = loading.get()});
    }

    test::FakeHostedBackend fake;
    test::TempDir temp;
    TimedQueue scheduler{true};
    std::shared_ptr<AppDatabase> db =
        AppDatabase::open(temp / "gptv3.sqlite", SqliteFileVersion::v3);
    InMemoryDefaults defaults;
    InMemorySecretStore secrets;
    NotificationCenter notifications{scheduler};
    QuietToaster toaster;
    NoStore store;
    std::shared_ptr<CurlURLSession> transport = std::make_shared<CurlURLSession>();
    SessionClientFactory clients{transport};
    NoTokens tokens;
    CloudEventBus cloud{scheduler};
    std::shared_ptr<BackendService> backend;
    std::unique_ptr<TabIconLoading> loading;
    std::shared_ptr<ChatViewModel> model;
};

void BM_LoadChatIcons(benchmark::State& state) {
    Setup setup;
    // The backend's list is in once the assistants have been read again.
    int answers = 0;
    auto counting = setup.model->library()->assistants().subscribe(
        [&](const std::vector<ChatAssistant>&) { ++answers; });
    double mainSeconds = 0;
    double totalSeconds = 0;
    double longest = 0;
    for (auto _ : state) {
        const int before = answers;
        setup.scheduler.resetLongest();
        const auto start = Clock::now();
        setup.model->library()->loadChatIcons();
        const double call = std::chrono::duration<double>(Clock::now() - start).count();
        mainSeconds += call + setup.scheduler.runUntil([&] {
            return answers > before && !setup.model->library()->isLoadingChatIcons().value();
        });
        totalSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        longest = std::max({longest, call, setup.scheduler.longest()});
        if (setup.model->library()->chatIcons().value().size() != rowCount)
            state.SkipWithError("the list is not complete");
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["main_ms"] = 1000 * mainSeconds / n;
    state.counters["longest_main_ms"] = 1000 * longest;
    state.counters["total_ms"] = 1000 * totalSeconds / n;
}

BENCHMARK(BM_LoadChatIcons)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeIconRows(benchmark::State& state) {
    const Json rows = manyRows();
    for (auto _ : state) {
        auto icons = fromJson<std::vector<MorlaneIcon>>(rows);
        benchmark::DoNotOptimize(icons);
    }
}
BENCHMARK(BM_DecodeIconRows)->Unit(benchmark::kMillisecond);

void BM_StoreIconRows(benchmark::State& state) {
    test::TempDir temp;
    auto db = AppDatabase::open(temp / "gptv3.sqlite", SqliteFileVersion::v3);
    const auto icons = manyIcons();
    for (auto _ : state) {
        Databasable<MorlaneIcon>::saveAll(*db, icons, SaveDatabaseConfiguration::standard);
        auto stored = Databasable<MorlaneIcon>::fetchAll(*db, OrderTerm{.column = "created"});
        benchmark::DoNotOptimize(stored);
    }
}
BENCHMARK(BM_StoreIconRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morlane

BENCHMARK_MAIN();
