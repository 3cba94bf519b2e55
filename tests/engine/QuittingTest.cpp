#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include "ConversationDriver.h"
#include "engine/ChatDefaultsKeys.h"
#include "engine/ChatEngineLifetime.h"
#include "engine/ChatReplies.h"
#include "engine/ChatTabs.h"

namespace morlane {
namespace {

using test::chatPath;
using test::chunkEvent;
using test::EngineFixture;
using Reply = test::LoopbackServer::Reply;

constexpr auto bound = std::chrono::seconds(20);

// The main thread's scheduler as the view model sees it, with a moment at
// which it is gone: a post after that would reach a scheduler that no
// longer exists, and is counted instead.
class RetiringScheduler final : public Scheduler {
public:
    explicit RetiringScheduler(Scheduler& inner) : inner_(inner) {}

    void post(Work work) override {
        std::lock_guard lock(mutex_);
        if (retired_) {
            ++postsAfterRetirement_;
            return;
        }
        inner_.post(std::move(work));
    }
    Cancellable after(double seconds, Work work) override {
        return inner_.after(seconds, std::move(work));
    }
    Cancellable every(double seconds, Work work) override {
        return inner_.every(seconds, std::move(work));
    }
    bool isMainThread() const override { return inner_.isMainThread(); }

    void retire() {
        std::lock_guard lock(mutex_);
        retired_ = true;
    }
    int postsAfterRetirement() const {
        std::lock_guard lock(mutex_);
        return postsAfterRetirement_;
    }

private:
    Scheduler& inner_;
    mutable std::mutex mutex_;
    bool retired_ = false;
    int postsAfterRetirement_ = 0;
};

// A view model whose reply is streaming (one chunk in, the connection held
// open) when the program quits.
class QuittingTest : public EngineFixture {
protected:
    void SetUp() override {
        Reply stalled = Reply::events({chunkEvent("Hel")});
        stalled.stallAfterPieces = true;
        loopback.server.route("POST", chatPath, stalled);
        // Another user of the transport, outside the view model.
        Reply other = Reply::events({"first piece"});
        other.stallAfterPieces = true;
        loopback.server.route("GET", "/other", other);

        useLoopbackOpenAI();
        defaults.set(ChatDefaultsKeys::selectedModel(), std::string("gpt-4"));
        ASSERT_TRUE(succeeded(store.saveDefaultAssistant()));
        makeModel({.scheduler = &mainThread});
        watch = model;

        conversation = std::make_shared<ChatConversation>(ChatAssistant::defaultAssistant(bundle));
        model->tabs()->addTabItem({.conversation = conversation});
        model->replies()->upsertConversation(conversation);
        model->replies()->sendUserMessage(
            std::make_shared<ChatMessage>("M", std::nullopt, conversation->id, Chat::Role::user,
                                          "Hi", std::chrono::system_clock::now(), 0, 13,
                                          ChatMessage::FileList{}, false),
            conversation);
        ASSERT_TRUE(
            scheduler.pumpUntil([&] { return conversation->messages.back()->content == "Hel"; }));
    }

    // The view model refers to the scheduler above; it must not outlive it.
    void TearDown() override { model.reset(); }

    // Starts a transfer on the transport that does not go through the view
    // model; `delegate` says what it does with what arrives.
    std::shared_ptr<URLSessionDataTaskProtocol> otherTransfer(URLSessionDataDelegate delegate) {
        auto transfer = loopback.session->dataTask(
            URLRequest{.url = loopback.server.baseUrl() + "/other"}, std::move(delegate));
        transfer->resume();
        return transfer;
    }

    RetiringScheduler mainThread{scheduler};
    std::weak_ptr<ChatViewModel> watch;
    std::shared_ptr<ChatConversation> conversation;
};

TEST_F(QuittingTest, TheEngineEndsInOrderBeforeTheSchedulerGoes) {
    // A transfer that still reports to the main thread when it ends: once the
    // transport has been stopped and joined, that report must have been made.
    std::atomic<bool> otherEnded = false;
    auto transfer =
        otherTransfer({.onResponse = {}, .onData = {}, .onComplete = [&](std::exception_ptr) {
                           mainThread.post([] {});
                           otherEnded = true;
                       }});
    ASSERT_TRUE(loopback.server.waitForRequests(2));

    ChatEngineLifetime lifetime(loopback.session, std::move(model));
    lifetime.shutDown();
    EXPECT_TRUE(otherEnded);  // the transport's thread is done
    EXPECT_FALSE(lifetime.model());
    EXPECT_TRUE(watch.expired());  // let go of here, on the main thread
    mainThread.retire();

    // The reply's transfer was cancelled: the server saw the client go.
    EXPECT_TRUE(loopback.server.waitForDisconnect());
    EXPECT_EQ(mainThread.postsAfterRetirement(), 0);
    // What had arrived stays; nothing of the cancelled reply is applied.
    scheduler.manual.runPending();
    EXPECT_EQ(conversation->messages.back()->content, "Hel");
    EXPECT_FALSE(conversation->messages.back()->isLoaded);
}

TEST_F(QuittingTest, AViewModelThatIsGoneNeverPostsWhatTheTransportStillReports) {
    // The transport's thread is held up inside a delivery of the other
    // transfer, so the reply's cancellation is reported only after the
    // scheduler has gone.
    std::promise<void> entered;
    std::promise<void> goOn;
    auto held = goOn.get_future().share();
    std::atomic<bool> once = false;
    auto transfer = otherTransfer({.onResponse = {},
                                   .onData =
                                       [&, held](std::string_view) {
                                           if (once.exchange(true)) return;
                                           entered.set_value();
                                           held.wait_for(bound);
                                       },
                                   .onComplete = [](std::exception_ptr) {}});
    ASSERT_EQ(entered.get_future().wait_for(bound), std::future_status::ready);

    model.reset();  // cancels the reply's transfer
    EXPECT_TRUE(watch.expired());
    mainThread.retire();
    goOn.set_value();
    loopback.session->stop();  // every report has been made once this returns

    EXPECT_EQ(mainThread.postsAfterRetirement(), 0);
}

}  // namespace
}  // namespace morlane
