#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversation/markdown/WebEngineArguments.h"

namespace morlane::test {
namespace {

std::vector<std::string> argumentsOf(ArgumentsWithWebEngineSwitches& arguments) {
    return {arguments.argv(), arguments.argv() + arguments.argc()};
}

// The engine takes only what follows --webEngineArgs: the switches come
// last, after everything the program was started with.
TEST(WebEngineArgumentsTest, TheSwitchesFollowTheProgramsOwnArguments) {
    std::string name = "morlane", link = "morlane-oauth://callback?code=1";
    char* given[] = {name.data(), link.data(), nullptr};
    ArgumentsWithWebEngineSwitches arguments(2, given);
    const std::vector<std::string> expected = {name, link, "--webEngineArgs",
                                               "--renderer-process-limit=1"};
    EXPECT_EQ(argumentsOf(arguments), expected);
    EXPECT_EQ(arguments.argv()[arguments.argc()], nullptr) << "argv ends with a null pointer";
}

// What a later start hands over to the running one is what the user gave.
TEST(WebEngineArgumentsTest, TheUsersArgumentsComeBackWithoutTheSwitches) {
    const std::string limit = "--renderer-process-limit=1";
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> users;
    };
    const Case cases[] = {
        {{"--webEngineArgs", limit}, {}},
        {{"--settings", "--webEngineArgs", limit}, {"--settings"}},
        {{"morlane-oauth://callback", "--webEngineArgs", limit}, {"morlane-oauth://callback"}},
        // Not the switches this program adds at the end: the user's own.
        {{"--webEngineArgs", limit, "--settings"}, {"--webEngineArgs", limit, "--settings"}},
        {{limit}, {limit}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withoutWebEngineSwitches(c.arguments), c.users)
            << ::testing::PrintToString(c.arguments);
}

// A program built with them gives them back without them, whatever it was
// started with.
TEST(WebEngineArgumentsTest, ARoundTripLeavesTheArgumentsAsGiven) {
    for (std::vector<std::string> given : std::vector<std::vector<std::string>>{
             {"morlane"}, {"morlane", "--settings"}, {"morlane", "a", "b"}}) {
        std::vector<char*> pointers;
        for (std::string& argument : given) pointers.push_back(argument.data());
        ArgumentsWithWebEngineSwitches arguments(static_cast<int>(pointers.size()),
                                                 pointers.data());
        auto all = argumentsOf(arguments);
        const std::vector<std::string> users(all.begin() + 1, all.end());
        EXPECT_EQ(withoutWebEngineSwitches(users),
                  std::vector<std::string>(given.begin() + 1, given.end()));
    }
}

}  // namespace
}  // namespace morlane::test
