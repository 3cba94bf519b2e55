/*
 * Checks the order and outcome of saveAccountSetting against a keychain that holds each write
 * until the test answers it. The save asks for one item at a time, goes on when the one before is
 * stored, and writes the chosen source last; only after that are observers told and the save
 * reported as finished. The fixture's observer notes the key and source stored at the moment it is
 * told, which shows that the announcement follows the writes. A refused write ends the save with
 * its reason and no announcement.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "engine/Notifications.h"
#include "platform/NotificationCenter.h"
#include "platform/SecretStore.h"
#include "shell/core/AccountSettingSave.h"
#include "tests/support/ManualScheduler.h"

namespace morlane {
namespace {

// A keychain that answers only when the test lets it, and can refuse an
// item with a reason; what it holds changes only when a write is stored.
class AnsweringLaterStore final : public SecretStore {
public:
    // Reads stored items only, so a queued write is not seen until it is answered.
    std::optional<Bytes> data(const std::string& name) const override {
        auto found = items.find(name);
        if (found == items.end()) return std::nullopt;
        return found->second;
    }
    void setData(const std::string& name, std::optional<Bytes> value, Done done) override {
        // The callback is kept with the write and not called here, so the caller's next step waits
        // for answer().
        queue.push_back({name, std::move(value), std::move(done)});
        writesAsked.push_back(name);
    }
    // Answers the oldest write; false when none waits.
    bool answer() {
        if (queue.empty()) return false;
        // Taken off the queue before its callback runs, because the callback may ask for the next
        // write and push it onto the same queue.
        Write write = std::move(queue.front());
        queue.pop_front();
        const bool refuse = refused.contains(write.name);
        if (!refuse) {
            if (write.value) {
                items[write.name] = *write.value;
            } else {
                items.erase(write.name);
            }
        }
        if (write.done)
            write.done({.stored = !refuse, .reason = refuse ? refused[write.name] : ""});
        return true;
    }
    void answerAll() {
        // Also answers the writes that the answers themselves bring about, until none waits.
        while (answer()) {
        }
    }

    struct Write {
        std::string name;
        std::optional<Bytes> value;
        Done done;
    };
    std::map<std::string, Bytes> items;
    std::map<std::string, std::string> refused;
    std::deque<Write> queue;
    // Kept after the answers, so it shows the full order of the writes asked for.
    std::vector<std::string> writesAsked;
};

class AccountSettingSaveTest : public ::testing::Test {
protected:
    AccountSettingSaveTest() {
        observer = notifications.observe(Notifications::accountSettingChanges, [this] {
            // What the engine would read when told.
            seenByObserver.push_back(secrets.text("OpenAIKey").value_or("none") + "/" +
                                     secrets.text("AiSource_v2").value_or("none"));
        });
    }

    void save(std::vector<SecretItemWrite> items, std::string source = "openai") {
        saveAccountSetting(secrets, notifications, std::move(items), std::move(source),
                           [this](std::optional<std::string> failure) {
                               ++finishedCalls;
                               this->failure = std::move(failure);
                           });
    }

    test::ManualScheduler scheduler;
    NotificationCenter notifications{scheduler};
    AnsweringLaterStore secrets;
    // Declared after the center and the store, so it is destroyed before them.
    Cancellable observer;
    std::vector<std::string> seenByObserver;
    int finishedCalls = 0;
    std::optional<std::string> failure;
};

TEST_F(AccountSettingSaveTest, EachItemWaitsForTheOneBeforeAndTheBackEndComesLast) {
    // The host without a value asks for that item to be removed.
    save({{"OpenAIKey", toBytes("sk-new"), true}, {"OpenAIHost", std::nullopt, true}});
    // Only the first write is asked for until the keychain answers it.
    EXPECT_EQ(secrets.writesAsked, (std::vector<std::string>{"OpenAIKey"}));
    ASSERT_TRUE(secrets.answer());
    EXPECT_EQ(secrets.writesAsked, (std::vector<std::string>{"OpenAIKey", "OpenAIHost"}));
    ASSERT_TRUE(secrets.answer());
    EXPECT_EQ(secrets.writesAsked.back(), "AiSource_v2");
    // Nothing announced before the last item is stored.
    EXPECT_TRUE(seenByObserver.empty());
    EXPECT_EQ(finishedCalls, 0);
    ASSERT_TRUE(secrets.answer());
    // The third answer stores the source and the observer is told within it; the scheduler has not
    // been advanced.
    EXPECT_EQ(seenByObserver, (std::vector<std::string>{"sk-new/openai"}));
    EXPECT_EQ(finishedCalls, 1);
    EXPECT_EQ(failure, std::nullopt);
}

TEST_F(AccountSettingSaveTest, EverySaveIsAnnouncedOnceEvenOfUnchangedValues) {
    for (int i = 0; i < 2; ++i) {
        save({{"OpenAIKey", toBytes("sk-same"), true}});
        secrets.answerAll();
    }
    // Gives a late or repeated announcement time to show.
    scheduler.advance(5);
    EXPECT_EQ(seenByObserver, (std::vector<std::string>{"sk-same/openai", "sk-same/openai"}));
}

TEST_F(AccountSettingSaveTest, AFailureStopsTheSaveLeavesTheBackEndAndAnnouncesNothing) {
    struct Case {
        const char* refusedItem;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"AzureSetting", {"AzureSetting"}},
        {"AiSource_v2", {"AzureSetting", "AiSource_v2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusedItem);
        // A new store drops the items, refusals and logged writes of the case before.
        secrets = AnsweringLaterStore();
        secrets.items["AiSource_v2"] = toBytes("openai");
        secrets.refused[c.refusedItem] = "The name org.freedesktop.secrets was not provided";
        seenByObserver.clear();
        finishedCalls = 0;
        save({{"AzureSetting", toBytes("{}"), false}}, "azure");
        secrets.answerAll();
        scheduler.advance(5);
        // Refusing the first item leaves the source unasked; refusing the source comes after
        // AzureSetting was stored.
        EXPECT_EQ(secrets.writesAsked, c.asked);
        EXPECT_EQ(finishedCalls, 1);
        EXPECT_EQ(failure, "The name org.freedesktop.secrets was not provided");
        EXPECT_TRUE(seenByObserver.empty());
        EXPECT_EQ(secrets.text("AiSource_v2"), "openai");
    }
}

}  // namespace
}  // namespace morlane
