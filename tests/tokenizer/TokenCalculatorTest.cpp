#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/tokenizer/TokenizerTestData.h"
#include "tokenizer/TokenCalculator.h"

namespace morlane {
namespace {

// Jobs wait here until the test runs them, so "before the load has finished"
// is a state the test holds, not a race it hopes to win.
struct HeldJobs {
    std::vector<std::function<void()>> jobs;
    TokenCalculator::Executor executor() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    void runAll() {
        for (auto& job : jobs) job();
        jobs.clear();
    }
};

std::size_t countWith(const TokenCalculator& calculator, std::string_view text) {
    auto encoder = calculator.encoder();
    return encoder ? encoder->count(text) : 0;
}

TEST(TokenCalculator, IsEmptyUntilTheLoadFinishesThenCountsWithCl100k) {
    HeldJobs held;
    int loads = 0;
    TokenCalculator calculator(
        [&] {
            ++loads;
            return test::buildTreeTokenizer().encodingForModel("gpt-4");
        },
        held.executor());
    ASSERT_EQ(held.jobs.size(), 1u);  // started by construction, not by a read
    EXPECT_EQ(calculator.encoder(), nullptr);
    EXPECT_EQ(countWith(calculator, "hello world"), 0u);

    held.runAll();
    ASSERT_NE(calculator.encoder(), nullptr);
    EXPECT_EQ(calculator.encoder()->name(), "cl100k_base");
    EXPECT_EQ(countWith(calculator, "hello world"), 2u);
    EXPECT_EQ(loads, 1);
}

TEST(TokenCalculator, AFailedLoadLeavesNoEncoder) {
    const std::vector<TokenCalculator::Loader> failures = {
        []() -> std::shared_ptr<const Encoding> { throw std::runtime_error("unreadable"); },
        [] { return std::shared_ptr<const Encoding>(); },  // a model the tokenizer does not know
        [] { return Tokenizer("/nonexistent").encodingForModel("gpt-4"); },
    };
    for (const auto& loader : failures) {
        HeldJobs held;
        TokenCalculator calculator(loader, held.executor());
        held.runAll();
        EXPECT_EQ(calculator.encoder(), nullptr);
        EXPECT_EQ(countWith(calculator, "hello world"), 0u);
    }
}

TEST(TokenCalculator, TheEncoderIsSetOnlyOnce) {
    HeldJobs held;
    std::vector<std::string> names = {"r50k_base", "cl100k_base"};
    TokenCalculator calculator(
        [&] {
            auto name = names.front();
            names.erase(names.begin());
            return test::testEncoding(name);
        },
        held.executor());
    held.runAll();
    auto first = calculator.encoder();
    ASSERT_NE(first, nullptr);
    calculator.loadEncoder();  // a later load finds one in place and keeps it
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(calculator.encoder(), first);
    EXPECT_EQ(calculator.encoder()->name(), "r50k_base");
}

TEST(TokenCalculator, ALoadAfterAFailureCanStillSucceed) {
    HeldJobs held;
    bool fail = true;
    TokenCalculator calculator(
        [&]() -> std::shared_ptr<const Encoding> {
            if (fail) throw std::runtime_error("no file yet");
            return test::testEncoding("cl100k_base");
        },
        held.executor());
    held.runAll();
    EXPECT_EQ(calculator.encoder(), nullptr);
    fail = false;
    calculator.loadEncoder();
    ASSERT_NE(calculator.encoder(), nullptr);
    EXPECT_EQ(countWith(calculator, "hello world"), 2u);
}

TEST(TokenCalculator, TheLoadingJobOutlivesTheCalculator) {
    HeldJobs held;
    {
        TokenCalculator calculator([] { return test::testEncoding("r50k_base"); }, held.executor());
    }
    held.runAll();  // must not touch the destroyed calculator
}

TEST(TokenCalculator, ReadersOnOtherThreadsSeeAbsentOrTheLoadedEncoding) {
    auto expected = test::testEncoding("cl100k_base");
    std::thread loader;
    TokenCalculator calculator([&] { return expected; },
                               [&](std::function<void()> job) { loader = std::thread(job); });
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                auto seen = calculator.encoder();
                EXPECT_TRUE(seen == nullptr || seen == expected);
            }
        });
    }
    loader.join();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(calculator.encoder(), expected);
}

}  // namespace
}  // namespace morlane
