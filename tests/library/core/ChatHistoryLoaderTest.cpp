#include "library/core/ChatHistoryLoader.h"

#include <gtest/gtest.h>

#include <deque>

#include "tests/support/ManualScheduler.h"

namespace morlane::test {
namespace {

using Ids = std::vector<std::string>;

// A history of conversations one hour apart, newest first, served by
// cursor the way the store does; jobs wait until the test runs them, so
// the test decides when a page "arrives".
class ChatHistoryLoaderTest : public ::testing::Test {
protected:
    void storeHours(int count) {
        stored.clear();
        for (int i = count - 1; i >= 0; --i) {
            auto c = std::make_shared<ChatConversation>();
            c->id = "C" + std::to_string(i);
            c->created = dateFromMilliseconds(1'700'000'000'000 + std::int64_t{i} * 3'600'000);
            stored.push_back(c);
        }
    }

    HistoryPage read(const std::optional<HistoryCursor>& after, std::int64_t limit) {
        asked.push_back(after ? after->id : "-");
        HistoryPage page;
        auto from = stored.begin();
        if (after)
            from = std::find_if(stored.begin(), stored.end(),
                                [&](const auto& c) { return c->id == after->id; }) +
                   1;
        for (; from != stored.end() && std::int64_t(page.conversations.size()) < limit; ++from)
            page.conversations.push_back(*from);
        if (!page.conversations.empty())
            page.last = HistoryCursor{std::int64_t{0}, page.conversations.back()->id};
        return page;
    }

    std::unique_ptr<ChatHistoryLoader> makeLoader() {
        auto loader = std::make_unique<ChatHistoryLoader>(
            [this](const auto& after, std::int64_t limit) { return read(after, limit); },
            [this](std::function<void()> job) { jobs.push_back(std::move(job)); }, scheduler,
            ChatHistoryFactory("UTC"));
        loader->onPageApplied = [this](const HistoryMerge& merge) { merges.push_back(merge); };
        return loader;
    }

    // The page being read reaches the main thread.
    void arrive() {
        ASSERT_FALSE(jobs.empty());
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
        scheduler.runPending();
    }

    static Ids shownIds(const ChatHistoryLoader& loader) {
        Ids out;
        for (const auto& day : loader.historyItems())
            for (const auto& c : day.conversations) out.push_back(c->id);
        return out;
    }

    ManualScheduler scheduler;
    std::vector<std::shared_ptr<ChatConversation>> stored;
    std::deque<std::function<void()>> jobs;
    Ids asked;
    std::vector<HistoryMerge> merges;
};

TEST_F(ChatHistoryLoaderTest, OnePageAtATimeEachAfterTheLastOneShown) {
    storeHours(250);
    const auto loader = makeLoader();
    loader->loadNextHistoryPage();
    // Scrolling on while the page is read starts nothing more.
    loader->loadNextHistoryPage();
    loader->loadNextHistoryPage();
    EXPECT_TRUE(loader->isLoading());
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(loader->historyItems().empty());

    arrive();
    EXPECT_FALSE(loader->isLoading());
    EXPECT_EQ(loader->page(), 1);
    EXPECT_EQ(shownIds(*loader).size(), 100u);
    EXPECT_EQ(shownIds(*loader).front(), "C249");
    EXPECT_EQ(merges.size(), 1u);

    loader->loadNextHistoryPage();
    arrive();
    loader->loadNextHistoryPage();
    arrive();
    EXPECT_EQ(asked, (Ids{"-", "C150", "C50"}));
    const auto ids = shownIds(*loader);
    ASSERT_EQ(ids.size(), 250u);
    EXPECT_EQ(ids.back(), "C0");
    EXPECT_EQ(loader->page(), 3);
    // The hours run over day boundaries: a page that starts on the last day
    // shown joins it rather than adding the day twice.
    std::size_t days = 0;
    for (const auto& merge : merges) days += merge.newDays;
    EXPECT_EQ(days, loader->historyItems().size());
    EXPECT_GT(merges[1].joined + merges[2].joined, 0u);
}

TEST_F(ChatHistoryLoaderTest, AnEmptyPageChangesNothingAndIsAskedForAgain) {
    const auto loader = makeLoader();
    for (int attempt = 0; attempt < 3; ++attempt) {
        loader->loadNextHistoryPage();
        arrive();
        EXPECT_FALSE(loader->isLoading());
        EXPECT_EQ(loader->page(), 0);
        EXPECT_TRUE(loader->historyItems().empty());
    }
    EXPECT_EQ(asked, (Ids{"-", "-", "-"}));
    EXPECT_TRUE(merges.empty());

    // After the end of a filled history, too.
    storeHours(3);
    loader->loadNextHistoryPage();
    arrive();
    loader->loadNextHistoryPage();
    arrive();
    loader->loadNextHistoryPage();
    arrive();
    EXPECT_EQ(asked, (Ids{"-", "-", "-", "-", "C0", "C0"}));
    EXPECT_EQ(shownIds(*loader), (Ids{"C2", "C1", "C0"}));
    EXPECT_EQ(merges.size(), 1u);
}

TEST_F(ChatHistoryLoaderTest, APageArrivingAfterTheViewWentIsDropped) {
    storeHours(5);
    auto loader = makeLoader();
    loader->loadNextHistoryPage();
    // The job is already posting its page when the view goes, or has not
    // started yet: both are dropped without touching the loader.
    for (const bool readBeforeClosing : {true, false}) {
        SCOPED_TRACE(readBeforeClosing);
        if (!loader) {
            loader = makeLoader();
            loader->loadNextHistoryPage();
        }
        ASSERT_EQ(jobs.size(), 1u);
        if (readBeforeClosing) {
            jobs.front()();
            jobs.clear();
            loader.reset();
        } else {
            loader.reset();
            jobs.front()();
            jobs.clear();
        }
        scheduler.runPending();
        EXPECT_TRUE(merges.empty());
    }
}

}  // namespace
}  // namespace morlane::test
