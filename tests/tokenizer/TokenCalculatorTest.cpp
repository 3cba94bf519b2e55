/*
 * Checks how a TokenCalculator goes from loading to ready or unavailable, and what its observers
 * hear of it. Most tests give it an executor that only stores the load job, look at the state
 * while nothing has run, then run the job on the test's own thread and look again. Observers
 * append each reported end to a list, so the number and order of reports are compared along with
 * the final state. The last two tests use real threads, which are joined before the calculator
 * goes out of scope.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/CapturedConsole.h"
#include "tests/tokenizer/TokenizerTestData.h"
#include "tokenizer/TokenCalculator.h"

namespace morlane {
namespace {

using LoadState = TokenCalculator::LoadState;
using Ends = std::vector<std::pair<LoadState, std::string>>;

// Jobs wait here until the test runs them, so "before the load has finished"
// is a state the test holds, not a race it hopes to win.
struct HeldJobs {
    std::vector<std::function<void()>> jobs;
    TokenCalculator::Executor executor() {
        // The returned function keeps a pointer to this object, so a HeldJobs must stay where it
        // is for as long as a calculator may hand over a job.
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    void runAll() {
        // The loop walks the vector itself, so a job must not hand over another one while it runs:
        // push_back could move the elements under the loop.
        for (auto& job : jobs) job();
        jobs.clear();
    }
};

// Every end of a load that a calculator reported, in order.
struct Reported {
    Ends ends;
    TokenCalculator::LoadObserver observer() {
        // Writes through this, so a Reported has to stay alive as long as a load can still end and
        // be reported to it.
        return [this](LoadState state, const std::string& reason) {
            ends.emplace_back(state, reason);
        };
    }
};

// Fetches the encoder once, so the null check and the count work on the same one even if a load
// ends in between. No encoder counts as 0.
std::size_t countWith(const TokenCalculator& calculator, std::string_view text) {
    auto encoder = calculator.encoder();
    return encoder ? encoder->count(text) : 0;
}

TEST(TokenCalculator, IsEmptyUntilTheLoadFinishesThenCountsWithCl100k) {
    HeldJobs held;
    // Must still be 1 at the end: neither the reads before the load nor those after it may start
    // another one.
    int loads = 0;
    TokenCalculator calculator(
        [&] {
            ++loads;
            return test::buildTreeTokenizer().encodingForModel("gpt-4");
        },
        held.executor());
    Reported reported;
    calculator.observeLoad(reported.observer());
    ASSERT_EQ(held.jobs.size(), 1u);  // started by construction, not by a read
    EXPECT_EQ(calculator.encoder(), nullptr);
    EXPECT_EQ(calculator.loadState(), LoadState::loading);
    EXPECT_EQ(countWith(calculator, "hello world"), 0u);
    EXPECT_TRUE(reported.ends.empty());

    // A good load is silent; only a failed one writes to the console.
    EXPECT_EQ(test::capturedConsole([&] { held.runAll(); }), "");
    ASSERT_NE(calculator.encoder(), nullptr);
    EXPECT_EQ(calculator.encoder()->name(), "cl100k_base");
    EXPECT_EQ(countWith(calculator, "hello world"), 2u);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(calculator.loadState(), LoadState::ready);
    EXPECT_EQ(calculator.loadFailure(), "");
    EXPECT_EQ(reported.ends, (Ends{{LoadState::ready, ""}}));
}

TEST(TokenCalculator, AFailedLoadLeavesNoEncoderAndIsLoggedAndReported) {
    struct Case {
        const char* name;
        TokenCalculator::Loader loader;
        std::string reason;  // part of what is logged and reported
    };
    // Four ways to end up without an encoder: an exception with a text, a thrown int that carries
    // none, a null pointer with no throw at all, and a real Tokenizer pointed at a folder that
    // does not exist.
    const std::vector<Case> cases = {
        {"throws",
         []() -> std::shared_ptr<const Encoding> { throw std::runtime_error("disk on fire"); },
         "disk on fire"},
        {"throws something else", []() -> std::shared_ptr<const Encoding> { throw 42; },
         "unknown error"},
        {"unknown model", [] { return std::shared_ptr<const Encoding>(); }, "no encoding"},
        {"missing files", [] { return Tokenizer("/nonexistent").encodingForModel("gpt-4"); },
         "/nonexistent/cl100k_base.tiktoken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldJobs held;
        TokenCalculator calculator(c.loader, held.executor());
        Reported early;  // watching while the load runs
        calculator.observeLoad(early.observer());

        std::string console = test::capturedConsole([&] { held.runAll(); });
        EXPECT_EQ(calculator.encoder(), nullptr);
        EXPECT_EQ(countWith(calculator, "hello world"), 0u);
        EXPECT_EQ(calculator.loadState(), LoadState::unavailable);
        // The table holds only a part of the reason. The full text is taken from the calculator,
        // and the console line and both observers must then match it exactly.
        const std::string reason = calculator.loadFailure();
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(console, "Token counts unavailable: " + reason + "\n");
        EXPECT_EQ(early.ends, (Ends{{LoadState::unavailable, reason}}));

        Reported late;  // an application that looks only after the failure
        calculator.observeLoad(late.observer());
        // No job runs between adding this observer and the check, so observeLoad itself has to
        // report an end that is already past.
        EXPECT_EQ(late.ends, (Ends{{LoadState::unavailable, reason}}));
    }
}

TEST(TokenCalculator, TheEncoderIsSetOnlyOnce) {
    HeldJobs held;
    // Each load uses up one name: the held job takes r50k_base, the second load cl100k_base, and
    // the third finds the list empty and throws.
    std::vector<std::string> names = {"r50k_base", "cl100k_base"};
    TokenCalculator calculator(
        [&]() -> std::shared_ptr<const Encoding> {
            if (names.empty()) throw std::runtime_error("no more encodings");
            auto name = names.front();
            names.erase(names.begin());
            return test::testEncoding(name);
        },
        held.executor());
    Reported reported;
    calculator.observeLoad(reported.observer());
    held.runAll();
    // Kept so that the later checks compare the object itself and not only its name.
    auto first = calculator.encoder();
    ASSERT_NE(first, nullptr);
    calculator.loadEncoder();  // a later load finds one in place and keeps it
    // An empty list shows that the second load really called the loader, so its encoding was
    // fetched and then dropped for the first.
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(calculator.encoder(), first);
    EXPECT_EQ(calculator.encoder()->name(), "r50k_base");

    // and a later load that fails (no names left) changes nothing and
    // alarms nobody
    EXPECT_EQ(test::capturedConsole([&] { calculator.loadEncoder(); }), "");
    EXPECT_EQ(calculator.encoder(), first);
    EXPECT_EQ(calculator.loadState(), LoadState::ready);
    EXPECT_EQ(calculator.loadFailure(), "");
    EXPECT_EQ(reported.ends, (Ends{{LoadState::ready, ""}}));
}

TEST(TokenCalculator, ALoadAfterAFailureCanStillSucceed) {
    HeldJobs held;
    // Captured by reference, so clearing it later turns the same loader from failing to working.
    bool fail = true;
    TokenCalculator calculator(
        [&]() -> std::shared_ptr<const Encoding> {
            if (fail) throw std::runtime_error("no file yet");
            return test::testEncoding("cl100k_base");
        },
        held.executor());
    Reported reported;
    calculator.observeLoad(reported.observer());
    // Captured only to keep the expected failure message out of the test's output.
    test::capturedConsole([&] { held.runAll(); });
    EXPECT_EQ(calculator.encoder(), nullptr);
    EXPECT_EQ(calculator.loadState(), LoadState::unavailable);
    fail = false;
    // Loads on the calling thread, not through the executor: the encoder is expected on the next
    // line with no held job run.
    calculator.loadEncoder();
    ASSERT_NE(calculator.encoder(), nullptr);
    EXPECT_EQ(countWith(calculator, "hello world"), 2u);
    EXPECT_EQ(calculator.loadState(), LoadState::ready);
    EXPECT_EQ(calculator.loadFailure(), "");
    // The observer stays registered after a failure, so it hears both ends, in order.
    EXPECT_EQ(reported.ends,
              (Ends{{LoadState::unavailable, "no file yet"}, {LoadState::ready, ""}}));
}

TEST(TokenCalculator, ObserversMayReadTheStateAndAddObservers) {
    // Observers run under the calculator's lock; reading the state from one
    // must not deadlock, and one added from inside is told at once.
    HeldJobs held;
    TokenCalculator calculator([] { return test::testEncoding("r50k_base"); }, held.executor());
    // Starts as a value the check below rejects, so ready can only have come from inside the
    // observer.
    LoadState seenInside = LoadState::loading;
    Reported added;
    calculator.observeLoad([&](LoadState, const std::string&) {
        seenInside = calculator.loadState();
        calculator.observeLoad(added.observer());
    });
    held.runAll();
    EXPECT_EQ(seenInside, LoadState::ready);
    // Exactly one report: the observer added halfway is told on being added, and not once more by
    // the round of reports already under way.
    EXPECT_EQ(added.ends, (Ends{{LoadState::ready, ""}}));
}

TEST(TokenCalculator, TheLoadingJobOutlivesTheCalculator) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing load" : "good load");
        // Both stand outside the inner block: the stored job and the list must survive the
        // calculator.
        HeldJobs held;
        Reported reported;
        {
            TokenCalculator calculator(
                [fails]() -> std::shared_ptr<const Encoding> {
                    if (fails) throw std::runtime_error("unreadable");
                    return test::testEncoding("r50k_base");
                },
                held.executor());
            calculator.observeLoad(reported.observer());
        }
        // Touches neither the destroyed calculator nor its owner's observers.
        test::capturedConsole([&] { held.runAll(); });
        EXPECT_TRUE(reported.ends.empty());
    }
}

TEST(TokenCalculator, ReadersOnOtherThreadsSeeAbsentOrTheLoadedEncoding) {
    // Loaded before any thread starts, so the loader only copies a pointer and the swap from
    // absent to present can fall among the reads.
    auto expected = test::testEncoding("cl100k_base");
    // Declared before the calculator, whose constructor already runs the executor that assigns it.
    std::thread loader;
    TokenCalculator calculator([&] { return expected; },
                               [&](std::function<void()> job) { loader = std::thread(job); });
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                auto seen = calculator.encoder();
                // A reader may come before or after the load, so both answers are right; a third
                // value would not be.
                EXPECT_TRUE(seen == nullptr || seen == expected);
            }
        });
    }
    // Once this thread has ended the load is over, so the last check may demand the encoding and
    // no longer accept null.
    loader.join();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(calculator.encoder(), expected);
}

TEST(TokenCalculator, TheInstalledChatEncodingIsCl100k) {
    // Made as the application makes its one calculator: its own thread for
    // the load, joined before the calculator goes.
    std::thread loading;
    TokenCalculator calculator(
        TokenCalculator::installedChatEncoding(),
        [&](std::function<void()> job) { loading = std::thread(std::move(job)); });
    // The observer holds shares of both objects, so they live as long as it does.
    auto ended = std::make_shared<std::promise<LoadState>>();
    auto told = std::make_shared<std::once_flag>();
    calculator.observeLoad([ended, told](LoadState state, const std::string&) {
        // A promise throws when it is set a second time, so only the first reported end goes
        // through.
        std::call_once(*told, [&] { ended->set_value(state); });
    });
    // Taking the future late loses nothing: the promise keeps a value that was set before this
    // line.
    auto end = ended->get_future();
    // Waiting with a limit turns a load that never reports into a failed check instead of a hang.
    ASSERT_EQ(end.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    loading.join();
    EXPECT_EQ(end.get(), LoadState::ready) << calculator.loadFailure();
    EXPECT_EQ(calculator.encoder()->name(), "cl100k_base");
}

}  // namespace
}  // namespace morlane
