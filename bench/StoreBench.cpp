// Saving a batch of messages through the record layer against the same
// inserts as a bare prepared-statement loop in one transaction, and reading
// them back both ways. Both run on a WAL file with the same settings.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>

#include "platform/Uuid.h"
#include "store/ChatMessage.h"
#include "store/Databasable.h"

namespace morlane {
namespace {

// Times 10,000 chat messages written and read two ways, each way starting from a database opened
// by the same helper, so the two differ only in the code that moves the rows. The bare versions
// borrow the raw handle from that database's connection. The save benchmarks need an empty table
// for each iteration, so they open a new file every time with the timer paused. The read
// benchmarks fill one file before their loop and read it again on each pass.
constexpr int messageCount = 10'000;

// The random name keeps repeated or parallel runs apart. The caller owns the folder and removes it
// after its loop.
std::filesystem::path freshFolder() {
    auto folder = std::filesystem::temp_directory_path() / ("morlane-bench-" + makeUuidString());
    std::filesystem::create_directories(folder);
    return folder;
}

// Gives r0.sqlite, r1.sqlite and so on. The ids M0 to M9999 are the same in every iteration, so
// each one needs a file of its own.
std::string fileName(std::string prefix, int run) {
    prefix += std::to_string(run);
    prefix += ".sqlite";
    return prefix;
}

// The same batch on every call: message 3 has the id M3, the assistant role and a date 3 ms after
// the first message. "C1" has to match the conversation that openWithConversation inserts.
std::vector<ChatMessage> makeMessages() {
    std::vector<ChatMessage> messages;
    messages.reserve(messageCount);
    for (int i = 0; i < messageCount; ++i) {
        std::string text = "Message text number ";
        text += std::to_string(i);
        text += " with some words in it.";
        std::string id = "M";
        id += std::to_string(i);
        messages.emplace_back(
            id, std::nullopt, "C1", i % 2 ? Chat::Role::assistant : Chat::Role::user, text,
            dateFromMilliseconds(1700000000000 + i), i, 13, ChatMessage::FileList{}, false);
    }
    return messages;
}

// A fresh current file with the conversation the messages belong to.
std::shared_ptr<AppDatabase> openWithConversation(const std::filesystem::path& file) {
    // Rows go in parents first: assistant A names icon I, and conversation C1 names assistant A.
    auto db = AppDatabase::open(file, SqliteFileVersion::v3);
    db->dbWriter().write([](Connection& c) {
        c.execute(
            "INSERT INTO morlaneIcon VALUES ('I', 'n', 'https://x', '2024-01-01 00:00:00.000', 1)");
        c.execute(
            "INSERT INTO chatAssistant (id, created_at, name, instructions, tabIconId) VALUES "
            "('A', 1, 'n', 'i', 'I')");
        c.execute(
            "INSERT INTO chatConversation (id, created, promptId) VALUES ('C1', '2024-01-01 "
            "00:00:00.000', 'A')");
    });
    return db;
}

// Only saveAll and what follows it in the loop body are timed. db goes out of scope with the timer
// running, here and in BM_BarePreparedLoop alike, so letting go of it weighs on both.
void BM_RecordLayerSaveAll(benchmark::State& state) {
    const auto messages = makeMessages();
    const auto folder = freshFolder();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = openWithConversation(folder / fileName("r", run++));
        state.ResumeTiming();
        auto result =
            Databasable<ChatMessage>::saveAll(*db, messages, SaveDatabaseConfiguration::standard);
        if (!succeeded(result)) state.SkipWithError("save failed");
    }
    std::filesystem::remove_all(folder);
    // Makes the reported rate messages per second: 5 iterations count as 50,000 items.
    state.SetItemsProcessed(state.iterations() * messageCount);
}

// SQLITE_TRANSIENT makes SQLite copy the text before the call returns. Callers pass temporaries,
// such as the result of storedDateText, which are gone by the time sqlite3_step runs.
void bindText(sqlite3_stmt* s, int i, const std::string& text) {
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The same rows, the same connection settings, one hand-written statement.
void BM_BarePreparedLoop(benchmark::State& state) {
    const auto messages = makeMessages();
    const auto folder = freshFolder();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = openWithConversation(folder / fileName("b", run++));
        state.ResumeTiming();
        db->dbWriter().barrierWrite([&](Connection& c) {
            sqlite3* handle = c.handle();
            // One transaction around all the rows means one commit instead of 10,000. IMMEDIATE
            // takes the write lock here rather than at the first insert. SQLite refuses a BEGIN
            // inside an open transaction, so this block has to start outside one.
            sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_stmt* s = nullptr;
            // Compiled once for the whole batch. The order of the columns fixes the numbers 1 to
            // 11 used by the binds below, so a change to one needs a change to the other.
            sqlite3_prepare_v2(
                handle,
                "INSERT INTO chatMessage (id, messageId, role, content, createdAt, markdownH, "
                "isLoaded, token, fontSize, isInCloud, conversationId) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                -1, &s, nullptr);
            for (const auto& m : messages) {
                bindText(s, 1, m.id);
                bindText(s, 2, m.messageId);
                bindText(s, 3, std::string(rawValue(m.role)));
                bindText(s, 4, m.content);
                bindText(s, 5, storedDateText(m.createdAt));
                sqlite3_bind_double(s, 6, m.markdownH);
                sqlite3_bind_int(s, 7, m.isLoaded);
                sqlite3_bind_int64(s, 8, m.token);
                sqlite3_bind_int64(s, 9, m.fontSize);
                sqlite3_bind_int(s, 10, m.isInCloud);
                bindText(s, 11, m.conversationId);
                // An insert returns no rows, so success is SQLITE_DONE. An error marks the
                // benchmark as failed, and the loop goes on to the next message.
                if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(handle));
                // A statement must be reset before it can be bound again. The old values stay
                // bound after a reset, which does no harm as all eleven are replaced for each
                // message.
                sqlite3_reset(s);
            }
            sqlite3_finalize(s);
            sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        });
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * messageCount);
}

// The file is filled before the loop, so the save is not timed. DoNotOptimize keeps the compiler
// from dropping a result that nothing else uses.
void BM_RecordLayerFetchAll(benchmark::State& state) {
    const auto folder = freshFolder();
    auto db = openWithConversation(folder / "read.sqlite");
    Databasable<ChatMessage>::saveAll(*db, makeMessages(), SaveDatabaseConfiguration::standard);
    for (auto _ : state) {
        auto messages = Databasable<ChatMessage>::fetchAll(*db);
        if (messages.size() != messageCount) state.SkipWithError("read back a wrong count");
        benchmark::DoNotOptimize(messages);
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * messageCount);
}

// Filled through the record layer, as in BM_RecordLayerFetchAll, so both read benchmarks meet the
// same rows.
void BM_BareSelectLoop(benchmark::State& state) {
    const auto folder = freshFolder();
    auto db = openWithConversation(folder / "read.sqlite");
    Databasable<ChatMessage>::saveAll(*db, makeMessages(), SaveDatabaseConfiguration::standard);
    for (auto _ : state) {
        std::vector<ChatMessage> messages;
        db->dbWriter().read([&](Connection& c) {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(
                c.handle(),
                "SELECT id, messageId, role, content, createdAt, markdownH, isLoaded, token, "
                "fontSize, isInCloud, conversationId FROM chatMessage",
                -1, &s, nullptr);
            // The text is copied because SQLite's pointer holds only until the next step. Result
            // columns count from 0 while bound parameters count from 1: id is 0 here and 1 in the
            // insert above.
            auto text = [&](int i) {
                return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
            };
            while (sqlite3_step(s) == SQLITE_ROW) {
                ChatMessage m;
                m.id = text(0);
                m.messageId = text(1);
                // Role and date are parsed back from their stored text, so this loop pays for the
                // same conversions that building a ChatMessage calls for.
                m.role = *fromRawValue<Chat::Role>(text(2));
                m.content = text(3);
                m.createdAt = *dateFromStoredText(text(4));
                m.markdownH = sqlite3_column_double(s, 5);
                m.isLoaded = sqlite3_column_int(s, 6);
                m.token = sqlite3_column_int64(s, 7);
                m.fontSize = sqlite3_column_int64(s, 8);
                m.isInCloud = sqlite3_column_int(s, 9);
                m.conversationId = text(10);
                messages.push_back(std::move(m));
            }
            sqlite3_finalize(s);
        });
        if (messages.size() != messageCount) state.SkipWithError("read back a wrong count");
        benchmark::DoNotOptimize(messages);
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * messageCount);
}

// With no fixed iteration count, Google Benchmark may call each function several times with
// growing counts. That works because each call makes and removes its own folder.
BENCHMARK(BM_RecordLayerSaveAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePreparedLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordLayerFetchAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSelectLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morlane

BENCHMARK_MAIN();
