/*
 * Runs KeychainSecretStore against the keyring of the test desktop. A test writes through a store
 * from make(), waits for the answers by running events or calling waitForWrites(), and then reads
 * through loaded() or the secret-tool helpers. Those do not share the first store's memory, so
 * what they find must have reached the keychain. The fixture collects the failures of all its
 * stores in one list and removes the items after each test.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <thread>

#include "platform/qt/KeychainSecretStore.h"
#include "tests/platform/qt/KeychainSupport.h"

namespace morlane {
namespace {

using test::runEventsUntil;
using test::secretToolLookup;

// Each test program files its items under a service of its own, so tests
// running at the same time never see each other's items.
QString testService() {
    // Process 4242, for example, uses com.veldarine.gpt.test-4242.
    return QStringLiteral("com.veldarine.gpt.test-%1").arg(QCoreApplication::applicationPid());
}

class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::onTestDesktop())
            GTEST_SKIP() << "needs the test desktop's private keyring: run it through "
                            "scripts/test-desktop.sh (test.sh does)";
    }

    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp has skipped the test. Without this second
        // check the clean-up would reach for a keyring outside the test desktop.
        if (!test::onTestDesktop()) return;
        auto cleaner = make();
        // Names the test never stored are removed as well, which works because removing an absent
        // item counts as success. The wait below lets the removals finish before the store is
        // destroyed.
        for (const auto& name : used) cleaner->setData(name, std::nullopt);
        EXPECT_TRUE(cleaner->waitForWrites(std::chrono::seconds(10)));
    }

    // The failure callback holds a pointer to the fixture, so a store made here must not outlive
    // the test.
    std::unique_ptr<KeychainSecretStore> make() {
        return std::make_unique<KeychainSecretStore>(
            [this](const KeychainSecretStore::Failure& failure) { failures.push_back(failure); },
            KeychainSecretStore::Options{.service = testService(),
                                         .keyPrefix = "com.veldarine.gpt."});
    }

    // A store that has read `names`, as the program's next start makes it.
    std::unique_ptr<KeychainSecretStore> loaded(const std::vector<std::string>& names) {
        auto store = make();
        bool done = false;
        // load() reports back through the event loop, and its callback writes to a local, so
        // events are run here until it has. The check is an EXPECT because ASSERT cannot be used
        // in a function that returns a value.
        store->load(names, [&] { done = true; });
        EXPECT_TRUE(runEventsUntil([&] { return done; }));
        return store;
    }

    // Repeats the keyPrefix given in make(); the two must change together, or secret-tool looks
    // under the wrong key.
    static QString keyOf(const std::string& name) {
        return QString::fromStdString("com.veldarine.gpt." + name);
    }

    // TearDown removes just these names, so a test that stores another one must add it here.
    std::vector<std::string> used{"OpenAIKey", "AzureSetting", "AiSource_v2", "OpenAIHost"};
    std::vector<KeychainSecretStore::Failure> failures;
};

TEST_F(KeychainTest, TextAndDataComeBackOnTheNextStart) {
    const Bytes azure = toBytes("{\"apiKey\":\"k\",\"resourceName\":\"r\"}");
    // Zero bytes and 0xff, which is never valid in UTF-8, show that data is not passed through as
    // text or cut at the first zero.
    const Bytes binary = {0, 1, 2, 0xff, 0, '\n'};
    {
        auto store = make();
        std::vector<bool> results;
        store->setText("OpenAIKey", std::string("sk-test-ü"),
                       [&](bool ok) { results.push_back(ok); });
        store->setData("AzureSetting", azure, [&](bool ok) { results.push_back(ok); });
        store->setData("OpenAIHost", binary, [&](bool ok) { results.push_back(ok); });
        // Memory answers at once, before the keychain has.
        EXPECT_EQ(store->text("OpenAIKey"), "sk-test-ü");
        ASSERT_TRUE(runEventsUntil([&] { return results.size() == 3; }));
        EXPECT_EQ(results, (std::vector<bool>{true, true, true}));
    }
    auto next = loaded({"OpenAIKey", "AzureSetting", "OpenAIHost", "AiSource_v2"});
    EXPECT_EQ(next->text("OpenAIKey"), "sk-test-ü");
    EXPECT_EQ(next->data("AzureSetting"), azure);
    EXPECT_EQ(next->data("OpenAIHost"), binary);
    // This item was asked for but never written: it has no value, and its absence is not reported
    // as a failure.
    EXPECT_FALSE(next->data("AiSource_v2").has_value());
    EXPECT_TRUE(failures.empty());
}

TEST_F(KeychainTest, OtherProgramsSeeTextItemsAsText) {
    auto store = make();
    bool done = false;
    store->setText("AiSource_v2", std::string("openai"), [&](bool) { done = true; });
    // The item has to be in the keychain before another program can look it up.
    ASSERT_TRUE(runEventsUntil([&] { return done; }));
    EXPECT_EQ(secretToolLookup(testService(), keyOf("AiSource_v2")), QByteArray("openai"));

    // And an item another program filed is read at start-up.
    ASSERT_TRUE(test::secretToolStore(testService(), keyOf("OpenAIHost"), "my.proxy.example"));
    EXPECT_EQ(loaded({"OpenAIHost"})->text("OpenAIHost"), "my.proxy.example");
}

TEST_F(KeychainTest, DeletingRemovesTheItemAndAnAbsentOneIsNoFailure) {
    auto store = make();
    std::vector<bool> results;
    store->setText("OpenAIKey", std::string("sk-gone"), [&](bool ok) { results.push_back(ok); });
    store->setText("OpenAIKey", std::nullopt, [&](bool ok) { results.push_back(ok); });
    // Nothing was stored under this name, yet its removal must be answered with true like the
    // others.
    store->setData("AzureSetting", std::nullopt, [&](bool ok) { results.push_back(ok); });
    // Memory already shows the removal, though no answer has been waited for.
    EXPECT_FALSE(store->data("OpenAIKey").has_value());
    ASSERT_TRUE(runEventsUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(results, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(secretToolLookup(testService(), keyOf("OpenAIKey")), std::nullopt);
    EXPECT_FALSE(loaded({"OpenAIKey"})->data("OpenAIKey").has_value());
}

TEST_F(KeychainTest, WritesAreAnsweredInTheOrderTheyWereMade) {
    auto store = make();
    std::vector<std::string> answered;
    auto note = [&](std::string what) {
        // The label is copied, since the callback runs after note() has returned. A failed write
        // adds " failed" to its label and so breaks the comparison below.
        return [&answered, what](bool ok) { answered.push_back(what + (ok ? "" : " failed")); };
    };
    store->setText("OpenAIKey", std::string("1"), note("key 1"));
    store->setData("AzureSetting", toBytes("{}"), note("azure"));
    store->setText("OpenAIKey", std::string("2"), note("key 2"));
    store->setText("OpenAIKey", std::nullopt, note("key removed"));
    store->setText("OpenAIKey", std::string("3"), note("key 3"));
    EXPECT_EQ(store->text("OpenAIKey"), "3");
    ASSERT_TRUE(runEventsUntil([&] { return answered.size() == 5; }));
    EXPECT_EQ(answered,
              (std::vector<std::string>{"key 1", "azure", "key 2", "key removed", "key 3"}));
    // The answers to the older writes, among them a removal, must not have put older values back
    // in memory.
    EXPECT_EQ(store->text("OpenAIKey"), "3");
    EXPECT_EQ(loaded({"OpenAIKey"})->text("OpenAIKey"), "3");
}

TEST_F(KeychainTest, AnItemWrittenAsDataAfterTextReadsAsTheData) {
    auto store = make();
    // Both writes go to one name, so the text stored first must neither survive nor hide the data.
    store->setText("AzureSetting", std::string("old text"));
    store->setData("AzureSetting", Bytes{9, 8, 7});
    ASSERT_TRUE(store->waitForWrites(std::chrono::seconds(10)));
    EXPECT_EQ(loaded({"AzureSetting"})->data("AzureSetting"), (Bytes{9, 8, 7}));
}

TEST_F(KeychainTest, WritesFromAnotherThreadKeepTheirOrderAndAnswerOnTheMainThread) {
    auto store = make();
    std::vector<int> answered;
    bool offMain = false;
    auto* mainThread = QThread::currentThread();
    // The thread is joined before any events are run here, so all four writes are queued by then.
    // The vector needs no lock as long as the answers arrive on the main thread, which offMain
    // checks.
    std::thread([&] {
        for (int i = 0; i < 4; ++i) {
            // i is captured by value because the answer comes after the loop has moved on. A
            // failed write adds nothing, so the wait for four answers would fail.
            store->setText("AiSource_v2", std::to_string(i), [&, i](bool ok) {
                offMain |= QThread::currentThread() != mainThread;
                if (ok) answered.push_back(i);
            });
        }
    }).join();
    EXPECT_EQ(store->text("AiSource_v2"), "3");
    ASSERT_TRUE(runEventsUntil([&] { return answered.size() == 4; }));
    EXPECT_EQ(answered, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(offMain);
}

TEST_F(KeychainTest, QuittingWaitsForQueuedWrites) {
    {
        auto store = make();
        // No events are run between these writes and waitForWrites(), so that call has to see them
        // through by itself. All five go to one name, and the last, host-4, must be what remains.
        for (int i = 0; i < 5; ++i) store->setText("OpenAIHost", "host-" + std::to_string(i));
        EXPECT_TRUE(store->hasPendingWrites());
        EXPECT_TRUE(store->waitForWrites(std::chrono::seconds(20)));
        EXPECT_FALSE(store->hasPendingWrites());
    }
    EXPECT_EQ(loaded({"OpenAIHost"})->text("OpenAIHost"), "host-4");
}

}  // namespace
}  // namespace morlane
