/*
 * Checks how icons get from the database and the backend into the view model, and how the loading
 * flag, the error toast and the table behave on the way. A load first publishes what is stored,
 * then asks the backend, and on success publishes and saves its list. Tests seed the database and
 * the fake first, call startLoading to build service, loader and model, and then pump the
 * scheduler, since answers are applied on the main thread. The recorded flags and lists show the
 * order of events, not just the final state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ai-client/CurlURLSession.h"
#include "engine/ChatAssistantLibrary.h"
#include "foundation/LocalizedText.h"
#include "hosted-backend/BackendService.h"
#include "hosted-backend/HostedBackendSettings.h"
#include "hosted-backend/MorlaneIconCoding.h"
#include "hosted-backend/MorlaneIconError.h"
#include "hosted-backend/TabIconLoading.h"
#include "store/Databasable.h"
#include "tests/engine/EngineFixture.h"
#include "tests/hosted-backend/CountingTransport.h"
#include "tests/support/CapturedConsole.h"
#include "tests/support/FakeHostedBackend.h"

namespace morlane::test {
namespace {

using namespace std::chrono;
using Icons = std::vector<MorlaneIcon>;

// The day in May 2024 sets the age, so a higher day sorts later when the table is read by creation
// date. Without a URL, one is made from the id.
MorlaneIcon icon(const std::string& id, int day, const std::string& url = "") {
    return {.id = id,
            .name = "icon " + id,
            .url = url.empty() ? "https://cdn.example/" + id + ".png" : url,
            .created = sys_days{year{2024} / 5 / day} + hours(9),
            .isInCloud = true};
}

std::vector<std::string> listedIds(const Icons& icons) {
    std::vector<std::string> out;
    for (const auto& i : icons) out.push_back(i.id);
    return out;
}

// A view model whose icons come through the real icon loading, from a real
// database file and the fake hosted backend on loopback.
class TabIconLoadingTest : public EngineFixture {
protected:
    TabIconLoadingTest() {
        newBackend();
        exec("DELETE FROM morlaneIcon");  // the fresh file's bundled default
    }

    // A fresh fake backend (and the settings pointing at it).
    void newBackend() {
        // Let go first, so that the old fake is gone before the new one starts. Assigning alone
        // would build the new one while the old still runs.
        fakeBackend.reset();
        fakeBackend = std::make_unique<FakeHostedBackend>();
        defaults.set(HostedBackendSettings::addressKey(), fake().address());
        defaults.set(HostedBackendSettings::publicKeyKey(), fake().publicKey());
    }
    FakeHostedBackend& fake() { return *fakeBackend; }
    // List requests whose answer has been read (and handed to the main thread).
    std::size_t listsAnswered() const { return transport->finished("/rest/v1/"); }

    // Called by each test after its seeding, not by the constructor, because the service and the
    // model should meet rows and settings that are already there. A test that calls it again has
    // to take the earlier objects down first.
    void startLoading() {
        backend = BackendService::make({.scheduler = scheduler,
                                        .defaults = defaults,
                                        .secrets = secrets,
                                        .transport = transport,
                                        .requestTimeout = 20});
        loading =
            std::make_unique<TabIconLoading>(TabIconLoading::Dependencies{.scheduler = scheduler,
                                                                          .backend = backend,
                                                                          .database = db,
                                                                          .store = store,
                                                                          .toaster = toaster});
        makeModel({.icons = loading.get(), .webViews = &webViews});
        // A subscriber gets the current value at once, so flags begins with false and published
        // with an empty list before any load is asked for. The expected sequences in the tests
        // include these first entries.
        flagSubscription = model->library()->isLoadingChatIcons().subscribe(
            [this](const bool& loading) { flags.push_back(loading); });
        iconSubscription = model->library()->chatIcons().subscribe(
            [this](const Icons& icons) { published.push_back(listedIds(icons)); });
        scheduler.manual.runPending();
    }

    void storeIcons(const Icons& icons) {
        Databasable<MorlaneIcon>::saveAll(*db, icons, SaveDatabaseConfiguration::standard);
    }
    // Sorted by creation date, oldest first, so the order in which icons were saved does not show.
    Icons storedIcons() {
        return Databasable<MorlaneIcon>::fetchAll(*db, OrderTerm{.column = "created"});
    }
    // Rows are added in the given order, and the fake lists them in that order too.
    void offer(const Icons& icons) {
        for (const auto& i : icons) fake().addRow(toJson(i));
    }
    std::size_t listRequests() { return fake().count("GET", "/rest/v1/public/MorlaneIcon"); }

    // Runs the main thread until `done`, bounded in real time; conditions
    // that change without a post (the fake's counters) are looked at again
    // every few milliseconds.
    template <class Predicate>
    void pumpUntil(Predicate done) {
        // The scheduler is pumped in slices of 5 ms, and done is looked at again in each. After 20
        // seconds the assertion records a failure and leaves this helper only, so the calling test
        // carries on with its own checks.
        const auto deadline = steady_clock::now() + seconds(20);
        while (!scheduler.pumpUntil(done, milliseconds(5)))
            ASSERT_LT(steady_clock::now(), deadline) << "no answer in time";
    }
    // Runs a load of stored icons to its end: raised, lowered after the
    // local part, lowered again once the backend's answer is taken in.
    void loadStoredToTheEnd() {
        // Counts from the present length, so it works after earlier loads too. The three new
        // entries are true, false and false.
        const auto before = flags.size();
        model->library()->loadChatIcons();
        pumpUntil([&] { return flags.size() == before + 3; });
        scheduler.manual.runPending();
    }

    std::unique_ptr<FakeHostedBackend> fakeBackend;
    // Kept for the whole test, whereas the service using it is made anew by each startLoading.
    std::shared_ptr<CountingTransport> transport = std::make_shared<CountingTransport>();
    std::shared_ptr<BackendService> backend;
    std::unique_ptr<TabIconLoading> loading;
    std::vector<bool> flags;
    // Holds the ids of each list as it was published, so a list that was replaced later can still
    // be checked.
    std::vector<std::vector<std::string>> published;
    Cancellable flagSubscription;
    Cancellable iconSubscription;
};

TEST_F(TabIconLoadingTest, TheLoadingFlagWaitsForTheBackendOnlyWhenNothingIsStored) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        bool stored;
        bool fails;
        // While the backend holds its answer, and at the end.
        std::vector<bool> flagsWhileAsking;
        // With nothing stored, the flag stays up until the answer: false at the start, then true,
        // then false. With stored icons it is lowered once they are shown and a second time after
        // the answer, which gives four entries.
        std::vector<bool> flags;
        std::vector<Names> icons;
        bool toast;
    };
    const Names none;
    const Names stored{"S1", "S2"};  // oldest first
    const Names remote{"R2", "R1"};  // the backend's order
    // With nothing stored, the local part still publishes an empty list, which is why none appears
    // twice: once on subscribing and once from the table. A failure adds no list. It raises a
    // toast only if there is nothing to show instead.
    const Case cases[] = {
        {"nothing stored, list",
         false,
         false,
         {false, true},
         {false, true, false},
         {none, none, remote},
         false},
        {"nothing stored, failure",
         false,
         true,
         {false, true},
         {false, true, false},
         {none, none},
         true},
        {"stored, list",
         true,
         false,
         {false, true, false},
         {false, true, false, false},
         {none, stored, remote},
         false},
        {"stored, failure",
         true,
         true,
         {false, true, false},
         {false, true, false, false},
         {none, stored},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM morlaneIcon");
        newBackend();
        flags.clear();
        published.clear();
        toaster.errors.clear();
        // Saved newest first, so that the expected S1, S2 can only come from sorting by date.
        if (c.stored) storeIcons({icon("S2", 2), icon("S1", 1)});
        offer({icon("R2", 4), icon("R1", 3)});
        startLoading();
        // The backend holds its answer (the list, or a gateway's error page)
        // until released.
        fake().failNext("GET", "/rest/v1/", FakeHostedBackend::Fault::stall);
        if (c.fails) fake().failNext("GET", "/rest/v1/", FakeHostedBackend::Fault::html502);

        const std::string console = capturedConsole([&] {
            model->library()->loadChatIcons();
            // Once the request has reached the fake, the answer is held there, so the flags
            // checked next show the state of waiting.
            pumpUntil([&] { return listRequests() == 1; });
            scheduler.manual.runPending();
            EXPECT_EQ(flags, c.flagsWhileAsking);
            fake().releaseStalls();
            // Waits for the number of flag changes, because lowering the flag is the last of them
            // in each case.
            pumpUntil([&] { return flags.size() == c.flags.size(); });
            scheduler.manual.runPending();
        });
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(published, c.icons);
        EXPECT_EQ(toaster.errors.size(), c.toast ? 1u : 0u);
        if (c.fails) {
            // The failure is written to the console in both failing cases, even where stored icons
            // are shown and no toast appears.
            EXPECT_EQ(console, std::string(TabIconLoading::fetchFailedPrefix) +
                                   LocalizedText::hostedBackendUnreadableAnswer.value() + " 502\n");
            EXPECT_EQ(listedIds(storedIcons()), c.stored ? stored : none);
        } else {
            EXPECT_EQ(console, "");
            // The list is kept; a stored icon the backend no longer lists
            // stays in the table.
            EXPECT_EQ(listedIds(storedIcons()),
                      c.stored ? (Names{"S1", "S2", "R1", "R2"}) : (Names{"R1", "R2"}));
        }
        // Users go before what they use: the subscriptions before the model, and the model before
        // the loader it was given as a plain pointer. The next round then builds all of them
        // again.
        flagSubscription.cancel();
        iconSubscription.cancel();
        model.reset();
        loading.reset();
        backend.reset();
    }
}

TEST_F(TabIconLoadingTest, TheAssistantsAreReadAgainWithTheirNewIcons) {
    // The stored icon and the offered one share their id and differ in the URL, so the answer
    // replaces the stored row.
    storeIcons({icon("I", 1, "https://old.example/i.png")});
    ChatAssistant assistant;
    assistant.name = "Writer";
    assistant.tabIconId = "I";
    // Saved before startLoading, so that the model finds the assistant. It names its icon by id
    // only.
    ASSERT_TRUE(succeeded(store.saveAssistantWithFiles(assistant)));
    offer({icon("I", 1, "https://new.example/i.png")});
    startLoading();
    loadStoredToTheEnd();
    const auto& assistants = model->library()->assistants().value();
    const auto it = std::ranges::find(assistants, assistant.id, &ChatAssistant::id);
    ASSERT_NE(it, assistants.end());
    ASSERT_TRUE(it->tabIcon.has_value());
    // The assistant was saved without a URL, so this one comes from the icon that the backend's
    // answer put into the table.
    EXPECT_EQ(it->tabIcon->url, "https://new.example/i.png");
}

TEST_F(TabIconLoadingTest, OverlappingLoadsApplyTheirAnswersInTurn) {
    offer({icon("R1", 1)});
    startLoading();
    model->library()->loadChatIcons();
    model->library()->loadChatIcons();
    // Raised twice, lowered by each answer (nothing stored).
    pumpUntil([&] { return flags.size() == 5; });
    scheduler.manual.runPending();
    EXPECT_EQ(listedIds(model->library()->chatIcons().value()), (std::vector<std::string>{"R1"}));
    // Both answers bring the same icon, and saving it a second time leaves one row.
    EXPECT_EQ(listedIds(storedIcons()), (std::vector<std::string>{"R1"}));
}

TEST_F(TabIconLoadingTest, AnUploadsResultIsTakenIn) {
    struct Case {
        const char* name;
        bool succeeds;
    };
    // The failure runs second, when the uploaded icon is already in the list and the table, so it
    // also shows that a refusal takes nothing away.
    const Case cases[] = {{"success", true}, {"failure", false}};
    storeIcons({icon("S1", 1)});
    startLoading();
    loadStoredToTheEnd();
    const MorlaneIcon uploaded = icon("NEW", 9);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Raised by hand, as no real upload runs here. finishIconUpload has to lower it after a
        // success and after a failure.
        model->library()->setIsUploadLoadingChatIcons(true);
        const Icons before = model->library()->chatIcons().value();
        const auto rowsBefore = storedIcons().size();
        const auto result =
            c.succeeds ? Result<MorlaneIcon>::success(uploaded)
                       : Result<MorlaneIcon>::failure(MorlaneIconError::fail("Upload refused"));
        // Tells three states apart: no value means not answered yet, a null pointer means success,
        // anything else is the error.
        std::optional<std::exception_ptr> answer;
        model->library()->finishIconUpload(result,
                                           [&](std::exception_ptr error) { answer = error; });
        // The answer has to come through the scheduler, never from within the call itself.
        EXPECT_FALSE(answer.has_value()) << "answered before returning";
        pumpUntil([&] { return answer.has_value() && storedIcons().size() >= rowsBefore; });
        scheduler.manual.runPending();
        EXPECT_FALSE(model->library()->isUploadLoadingChatIcons().value());
        if (c.succeeds) {
            EXPECT_EQ(*answer, nullptr);
            Icons expected = before;
            expected.push_back(uploaded);
            EXPECT_EQ(listedIds(model->library()->chatIcons().value()), listedIds(expected));
            // The row is waited for on its own, so the check holds whether it is saved before or
            // after the answer is given.
            pumpUntil([&] { return storedIcons().size() == rowsBefore + 1; });
            // Day 9 is later than the stored icon's day 1, so the upload is the last row by date.
            EXPECT_EQ(storedIcons().back().url, uploaded.url);
        } else {
            ASSERT_NE(*answer, nullptr);
            EXPECT_EQ(localizedDescription(*answer), "Upload refused");
            EXPECT_EQ(listedIds(model->library()->chatIcons().value()), listedIds(before));
            EXPECT_EQ(storedIcons().size(), rowsBefore);
        }
    }
}

TEST_F(TabIconLoadingTest, AViewModelReleasedBeforeTheAnswerChangesNothing) {
    offer({icon("R1", 1)});
    // Armed before the load starts, so that the request is certain to be held while the model is
    // released.
    fake().failNext("GET", "/rest/v1/", FakeHostedBackend::Fault::stall);
    startLoading();
    model->library()->loadChatIcons();
    // The model is let go only after the request has arrived, which leaves an answer under way
    // with nobody to take it.
    pumpUntil([&] { return listRequests() == 1; });
    model.reset();
    // The list arrives and goes nowhere: nothing stored, nothing shown.
    fake().releaseStalls();
    // With the model gone, no flag will change any more, so the wait is on the transport having
    // finished the request.
    pumpUntil([&] { return listsAnswered() == 1; });
    scheduler.manual.runPending();
    // The constructor emptied the table, so R1 would be found here if the late answer had still
    // been saved.
    EXPECT_TRUE(storedIcons().empty());
    EXPECT_TRUE(toaster.errors.empty());
}

}  // namespace
}  // namespace morlane::test
