#include <gtest/gtest.h>

#include "platform/qt/KeychainSecretStore.h"
#include "tests/platform/qt/KeychainSupport.h"

namespace morlane {
namespace {

using Failure = KeychainSecretStore::Failure;

// A desktop without a secret service: the session bus cannot be reached.
// Its own program, so the keychain library meets the dead bus first.
class KeychainOfflineTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/morlane-test-bus");
    }

    KeychainSecretStore store{[this](const Failure& failure) { failures.push_back(failure); }};
    std::vector<Failure> failures;
};

TEST_F(KeychainOfflineTest, StartingWithoutAKeychainTellsWhyAndGoesOn) {
    bool loaded = false;
    store.load({"OpenAIKey", "AiSource_v2"}, [&] { loaded = true; });
    ASSERT_TRUE(test::runEventsUntil([&] { return loaded; }));
    // One cause, told once, naming the items it kept from the program.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].operation, Failure::Operation::read);
    EXPECT_EQ(failures[0].item, "OpenAIKey, AiSource_v2");
    EXPECT_FALSE(failures[0].description.empty());
    EXPECT_FALSE(store.text("OpenAIKey").has_value());
    // An absent item is not taken for one never stored: the store says why.
    EXPECT_EQ(store.unavailableReason(), failures[0].description);
}

TEST_F(KeychainOfflineTest, ARefusedWriteTellsItsReasonToItsWriter) {
    std::optional<SecretStore::WriteResult> result;
    store.setText("AiSource_v2", std::string("openai"),
                  [&](const SecretStore::WriteResult& r) { result = r; });
    ASSERT_TRUE(test::runEventsUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->stored);
    EXPECT_FALSE(result->reason.empty());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(result->reason, failures[0].description);
    EXPECT_EQ(store.unavailableReason(), result->reason);
}

TEST_F(KeychainOfflineTest, ARefusedWriteIsReportedAndUndoneInMemory) {
    std::vector<bool> results;
    store.setText("OpenAIKey", std::string("sk-1"), [&](bool ok) { results.push_back(ok); });
    store.setText("OpenAIKey", std::nullopt, [&](bool ok) { results.push_back(ok); });
    EXPECT_FALSE(store.text("OpenAIKey").has_value());
    ASSERT_TRUE(test::runEventsUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].operation, Failure::Operation::write);
    EXPECT_EQ(failures[1].operation, Failure::Operation::remove);
    EXPECT_EQ(failures[0].item, "OpenAIKey");
    // Nothing reached the keychain, so memory holds what it held before.
    EXPECT_FALSE(store.text("OpenAIKey").has_value());
}

TEST_F(KeychainOfflineTest, AFailedWriteKeepsALaterQueuedValueUntilThatOneIsAnswered) {
    std::vector<std::string> seenAtAnswer;
    store.setText("AiSource_v2", std::string("openai"), [&](bool) {
        seenAtAnswer.push_back(store.text("AiSource_v2").value_or("none"));
    });
    store.setText("AiSource_v2", std::string("azure"), [&](bool) {
        seenAtAnswer.push_back(store.text("AiSource_v2").value_or("none"));
    });
    ASSERT_TRUE(test::runEventsUntil([&] { return seenAtAnswer.size() == 2; }));
    // While "azure" was still queued, memory showed it; once it failed too,
    // memory went back to what the keychain holds (nothing).
    EXPECT_EQ(seenAtAnswer, (std::vector<std::string>{"azure", "none"}));
}

}  // namespace
}  // namespace morlane
