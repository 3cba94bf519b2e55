// One suite for both cloud databases: what sync relies on, checked against
// the in-memory server and a real PostgreSQL server alike.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <limits>
#include <mutex>

#include "tests/sync/CloudBackends.h"

namespace morlane::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string zone = "pri-app";

// The last member marks a deletion: false here, true in erase(), which carries no fields. The
// default field serves tests that care only about names and order.
CloudWrite save(const std::string& name, CloudFields fields = {{"name", std::string("x")}}) {
    return {"chatAssistant", name, std::move(fields), false};
}

CloudWrite erase(const std::string& name) {
    return {"chatAssistant", name, {}, true};
}

// ADD_FAILURE does not stop the test, but std::get then throws on a problem, which ends it. The
// result is a reference into the argument: copy it, as the callers do with auto, since one bound
// to a temporary would dangle.
template <class T>
const T& ok(const CloudResult<T>& result) {
    if (const auto* problem = std::get_if<CloudProblem>(&result))
        ADD_FAILURE() << "unexpected problem: " << problem->message;
    return std::get<T>(result);
}

std::vector<std::string> namesOf(const CloudZoneChanges& changes) {
    std::vector<std::string> names;
    for (const auto& change : changes.records) names.push_back(change.record.recordName);
    return names;
}

template <class Backend>
class CloudDatabaseContract : public ::testing::Test {
protected:
    void SetUp() override {
        // For the memory backend the first operand is false, so no server is looked for.
        // GTEST_SKIP leaves SetUp at once and the test body does not run, so tests may rely on
        // backend and alice being set.
        if (Backend::needsServer && !testServer()) GTEST_SKIP() << noTestServer;
        backend.emplace();
        alice = backend->client(backend->alice);
        // These calls return an optional problem, so nullopt means success.
        ASSERT_EQ(alice->checkAccount(), std::nullopt);
        ASSERT_EQ(alice->createZone(zone), std::nullopt);
    }

    CloudZoneChanges fetch(const std::optional<CloudToken>& since = std::nullopt,
                           std::size_t limit = 1000) {
        return ok(alice->fetchChanges(zone, since, limit));
    }

    // Optional, so that nothing is built before SetUp has looked for a server. Declared before
    // alice, so the client is destroyed first and the backend outlives it.
    std::optional<Backend> backend;
    std::unique_ptr<CloudDatabase> alice;
};

using Backends = ::testing::Types<MemoryBackend, PostgresBackend>;
class BackendNames {
public:
    template <class T>
    static std::string GetName(int) {
        return std::is_same_v<T, MemoryBackend> ? "Memory" : "Postgres";
    }
};
TYPED_TEST_SUITE(CloudDatabaseContract, Backends, BackendNames);

// The fixture is a template, so the test bodies reach its members through this->.
TYPED_TEST(CloudDatabaseContract, EveryValueReadsBackWithItsType) {
    const CloudFields fields = {
        {"empty", std::string()},
        {"text", std::string("Grüße, \"quoted\" \\ 🚀\nline")},
        {"zero", std::int64_t{0}},
        {"negative", std::int64_t{-42}},
        {"largest", std::numeric_limits<std::int64_t>::max()},
        {"smallest", std::numeric_limits<std::int64_t>::min()},
        // A whole number held as floating point stays floating point.
        {"wholeDouble", 3.0},
        {"fraction", 0.1},
        {"huge", 1e300},
        {"tiny", -2.5e-300},
        {"yes", true},
        {"no", false},
        {"created", dateFromMilliseconds(1700000000123)},
        {"beforeEpoch", dateFromMilliseconds(-86400000)},
    };
    // The values sit at the edges where a type could be lost: 3.0 could come back as an integer,
    // true as a number, and the dates carry 123 ms or lie one day before 1970.
    ok(this->alice->modify(zone, {save("chatAssistant_A", fields)}));
    const auto changes = this->fetch();
    ASSERT_EQ(changes.records.size(), 1u);
    EXPECT_EQ(changes.records[0].record.recordType, "chatAssistant");
    EXPECT_EQ(changes.records[0].record.recordName, "chatAssistant_A");
    EXPECT_FALSE(changes.records[0].deleted);
    EXPECT_EQ(changes.records[0].record.fields, fields);
}

// Numbers must rise strictly from record to record, but nothing here asks for them to be
// consecutive.
TYPED_TEST(CloudDatabaseContract, ChangesAreNumberedInOrderAndFetchedAfterTheToken) {
    EXPECT_THAT(this->fetch().records, IsEmpty());
    ok(this->alice->modify(zone, {save("a"), save("b"), save("c")}));
    ok(this->alice->modify(zone, {save("d")}));
    const auto all = this->fetch();
    EXPECT_THAT(namesOf(all), ElementsAre("a", "b", "c", "d"));
    for (std::size_t i = 1; i < all.records.size(); ++i)
        EXPECT_LT(all.records[i - 1].number, all.records[i].number);
    // The token is the number of the last record delivered, so the next fetch starts right after
    // it.
    EXPECT_EQ(all.token.number, all.records.back().number);
    EXPECT_FALSE(all.moreComing);

    // A change moves its record after the token; a deletion leaves a
    // tombstone without fields.
    ok(this->alice->modify(zone, {save("b", {{"name", std::string("new")}}), erase("c")}));
    // Only b and c were touched, so a and d stay behind the token. b is the second record in the
    // first fetch and comes back now because its update gave it a new, higher number.
    const auto newer = this->fetch(all.token);
    ASSERT_THAT(namesOf(newer), ElementsAre("b", "c"));
    EXPECT_EQ(newer.records[0].record.fields.at("name"), CloudValue(std::string("new")));
    EXPECT_FALSE(newer.records[0].deleted);
    EXPECT_TRUE(newer.records[1].deleted);
    EXPECT_THAT(newer.records[1].record.fields, IsEmpty());
    // Ordinary writes keep the epoch; only the number moves on.
    EXPECT_EQ(newer.token.epoch, all.token.epoch);
    EXPECT_THAT(this->fetch(newer.token).records, IsEmpty());
}

TYPED_TEST(CloudDatabaseContract, ALargeZoneComesInPagesThatResumeEachOther) {
    std::vector<CloudWrite> writes;
    // Names run from r100 to r124, all of one width, so sorting by name and by writing order
    // agree.
    for (int i = 0; i < 25; ++i) writes.push_back(save("r" + std::to_string(100 + i)));
    ok(this->alice->modify(zone, writes));
    std::vector<std::string> names;
    std::vector<bool> more;
    std::optional<CloudToken> token;
    // The first round has no token and reads from the start; each later one passes on the token of
    // the page before.
    do {
        const auto page = this->fetch(token, 10);
        for (const auto& name : namesOf(page)) names.push_back(name);
        more.push_back(page.moreComing);
        token = page.token;
    } while (more.back());
    // 25 records at 10 a page come as 10, 10 and 5, and only the last page says that nothing
    // follows.
    EXPECT_THAT(more, ElementsAre(true, true, false));
    ASSERT_EQ(names.size(), 25u);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(names[std::size_t(i)], "r" + std::to_string(100 + i));
    EXPECT_THAT(this->fetch(token).records, IsEmpty());
}

// The batch is a=1, b, a=2. The first write of a is dropped and the last one keeps its place, so
// the order is b, a, and v reads 2.
TYPED_TEST(CloudDatabaseContract, ARecordNamedTwiceInABatchIsWrittenOnceAsItsLastWriteSays) {
    const auto outcome =
        ok(this->alice->modify(zone, {save("a", {{"v", std::int64_t{1}}}), save("b"),
                                      save("a", {{"v", std::int64_t{2}}})}));
    EXPECT_THAT(outcome.written, ElementsAre("b", "a"));
    const auto changes = this->fetch();
    ASSERT_THAT(namesOf(changes), ElementsAre("b", "a"));
    EXPECT_EQ(changes.records[1].record.fields.at("v"), CloudValue(std::int64_t{2}));
}

// One bad value must not sink the batch. The bad write stands between two good ones, so the one
// after it is shown to survive too.
TYPED_TEST(CloudDatabaseContract, ValuesTheServerRefusesLeaveOnlyTheirRecordOut) {
    const struct {
        const char* name;
        CloudWrite write;
    } cases[] = {
        {"NUL in a text", save("bad", {{"text", std::string("a\0b", 3)}})},
        {"bytes that are no UTF-8", save("bad", {{"text", std::string("caf\xe9")}})},
        {"NUL in the record name", save(std::string("b\0d", 3))},
        {"a number that is not finite",
         save("bad", {{"n", std::numeric_limits<double>::infinity()}})},
    };
    std::optional<CloudToken> token;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = ok(this->alice->modify(zone, {save("good1"), c.write, save("good2")}));
        EXPECT_THAT(outcome.written, ElementsAre("good1", "good2"));
        ASSERT_EQ(outcome.refused.size(), 1u);
        EXPECT_EQ(outcome.refused[0].recordName, c.write.recordName);
        EXPECT_FALSE(outcome.refused[0].reason.empty());
        const auto changes = this->fetch(token);
        EXPECT_THAT(namesOf(changes), ElementsAre("good1", "good2"));
        // Each round writes good1 and good2 again, which gives them new numbers. Fetching from the
        // last token therefore shows this round's writes alone, and a bad record that slipped in
        // would appear between them.
        token = changes.token;
    }
}

// The two call for different answers: a missing zone has to be made, while an expired token only
// means reading again from the start.
TYPED_TEST(CloudDatabaseContract, AMissingZoneAndAnExpiredTokenAreToldApart) {
    using Kind = CloudProblem::Kind;
    auto kindOf = [](const auto& result) {
        const auto* problem = std::get_if<CloudProblem>(&result);
        return problem ? std::optional(problem->kind) : std::nullopt;
    };
    EXPECT_EQ(kindOf(this->alice->fetchChanges("never-made", std::nullopt, 10)),
              Kind::zoneNotFound);
    EXPECT_EQ(kindOf(this->alice->modify("never-made", {save("a")})), Kind::zoneNotFound);
    EXPECT_EQ(this->alice->createZone(zone), std::nullopt);  // again: nothing changes

    ok(this->alice->modify(zone, {save("a")}));
    const auto token = this->fetch().token;
    // The epoch is right, but the number lies 5 past the newest record, a point this zone has not
    // reached. Such a token is refused rather than answered with an empty page.
    EXPECT_EQ(
        kindOf(this->alice->fetchChanges(zone, CloudToken{token.epoch, token.number + 5}, 10)),
        Kind::tokenExpired);
    this->backend->renewEpoch(this->backend->alice, zone);
    // The same token was good before the renewal: its number still fits, but its epoch no longer
    // does.
    EXPECT_EQ(kindOf(this->alice->fetchChanges(zone, token, 10)), Kind::tokenExpired);
    // From no token the zone reads whole, with its new epoch.
    const auto again = this->fetch();
    EXPECT_THAT(namesOf(again), ElementsAre("a"));
    EXPECT_NE(again.token.epoch, token.epoch);

    this->backend->dropZone(this->backend->alice, zone);
    EXPECT_EQ(kindOf(this->alice->fetchChanges(zone, again.token, 10)), Kind::zoneNotFound);
    EXPECT_EQ(this->alice->createZone(zone), std::nullopt);
    // The new zone has the old name but another epoch, so the old token is expired, no longer a
    // case of a missing zone.
    EXPECT_EQ(kindOf(this->alice->fetchChanges(zone, again.token, 10)), Kind::tokenExpired);
    EXPECT_THAT(this->fetch().records, IsEmpty());
}

// Pushes as a listener receives them, waited for with a bound.
class PushRecorder {
public:
    // The handlers hold a pointer to this recorder, so it must outlive the listener they are given
    // to.
    CloudPushHandlers handlers() {
        return {[this] { note([&] { ++connected; }); },
                [this](const CloudPush& push) { note([&] { pushes.push_back(push); }); },
                [this](const CloudProblem& problem) { note([&] { lost.push_back(problem); }); }};
    }
    // The condition runs with the mutex held, so it may read the fields but must not lock mutex()
    // itself. The result is false if it still does not hold after 20 s.
    [[nodiscard]] bool waitFor(const std::function<bool()>& condition) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), condition);
    }
    // Hold this while reading the fields outside waitFor(), since a handler may be adding to them.
    std::mutex& mutex() { return mutex_; }

    int connected = 0;
    std::vector<CloudPush> pushes;
    std::vector<CloudProblem> lost;

private:
    template <class F>
    void note(F&& f) {
        std::lock_guard lock(mutex_);
        f();
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
};

// The recorders are declared before the listeners, so they are destroyed after them and no handler
// is left with a dead recorder.
TYPED_TEST(CloudDatabaseContract, EveryBatchIsPushedToTheListenersOfItsUserOnly) {
    PushRecorder mine, theirs;
    auto bob = this->backend->client(this->backend->bob);
    ASSERT_EQ(bob->checkAccount(), std::nullopt);
    auto myListener = this->alice->listen(mine.handlers());
    auto theirListener = bob->listen(theirs.handlers());
    // Nothing is written until both listeners report a connection; otherwise a push could go out
    // before anyone hears it.
    ASSERT_TRUE(mine.waitFor([&] { return mine.connected == 1; }));
    ASSERT_TRUE(theirs.waitFor([&] { return theirs.connected == 1; }));

    const auto outcome = ok(this->alice->modify(zone, {save("a"), save("b")}));
    ASSERT_TRUE(mine.waitFor([&] { return !mine.pushes.empty(); }));
    {
        std::lock_guard lock(mine.mutex());
        EXPECT_EQ(mine.pushes[0].zone, zone);
        // The batch wrote a and b, and the push carries the number of the later one, which is also
        // where a full fetch ends.
        EXPECT_EQ(mine.pushes[0].number, this->fetch().token.number);
        // The batch knows the number its push carries.
        EXPECT_EQ(outcome.number, mine.pushes[0].number);
    }
    // Bob's own batch reaches only bob; by then alice's would have too.
    ASSERT_EQ(bob->createZone(zone), std::nullopt);
    ok(bob->modify(zone, {save("z")}));
    ASSERT_TRUE(theirs.waitFor([&] { return !theirs.pushes.empty(); }));
    std::lock_guard lock(theirs.mutex());
    // Exactly one: neither alice's batch nor bob's own createZone() reached this listener as a
    // push.
    EXPECT_EQ(theirs.pushes.size(), 1u);
    EXPECT_THAT(theirs.lost, IsEmpty());
}

// Both users have a zone of the same name, so only the user can keep their records apart.
TYPED_TEST(CloudDatabaseContract, UsersAreBlindToEachOthersZonesAndRecords) {
    auto bob = this->backend->client(this->backend->bob);
    ASSERT_EQ(bob->checkAccount(), std::nullopt);
    ASSERT_EQ(bob->createZone(zone), std::nullopt);
    ok(this->alice->modify(zone, {save("chatAssistant_secret")}));
    // Bob deletes a name he never stored. That still leaves a tombstone, listed as the second of
    // his two records.
    ok(bob->modify(zone, {save("chatAssistant_A"), erase("chatAssistant_secret")}));
    const auto bobs = ok(bob->fetchChanges(zone, std::nullopt, 100));
    EXPECT_THAT(namesOf(bobs), ElementsAre("chatAssistant_A", "chatAssistant_secret"));
    // Bob's tombstone of the same name is his own: alice's record stands.
    const auto alices = this->fetch();
    ASSERT_THAT(namesOf(alices), ElementsAre("chatAssistant_secret"));
    EXPECT_FALSE(alices.records[0].deleted);
    EXPECT_NE(alices.token.epoch, bobs.token.epoch);
}

// The wrong password goes first, while the server still answers: on the memory backend
// unreachableClient() cuts off the whole server.
TYPED_TEST(CloudDatabaseContract, SignInProblemsAreToldApart) {
    auto wrong = this->backend->clientWithPassword(this->backend->alice, "not-the-password");
    const auto refused = wrong->checkAccount();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, CloudProblem::Kind::authentication) << refused->message;

    auto nowhere = this->backend->unreachableClient();
    const auto unreachable = nowhere->checkAccount();
    ASSERT_TRUE(unreachable);
    EXPECT_EQ(unreachable->kind, CloudProblem::Kind::unreachable) << unreachable->message;
}

}  // namespace
}  // namespace morlane::test
