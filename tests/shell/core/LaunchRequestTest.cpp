/*
 * Checks how a started program's arguments become one request, and how they are packed into a
 * message and unpacked again. isOAuthCallback() decides whether a URL is a sign-in callback,
 * LaunchRequest::from() picks the first argument it recognises, and the encode and decode pair
 * must give back the same list. The tests are tables of inputs and expected results and share no
 * state.
 */
#include <gtest/gtest.h>

#include "shell/core/LaunchRequest.h"

namespace morlane {
namespace {

TEST(OAuthCallback, OnlyTheExactSchemeAndHostAreACallback) {
    struct Case {
        const char* url;
        bool callback;
    };
    // The host has to be exactly "oauth", compared with case, and end at the end of the text or at
    // one of / ? # or a colon before a port. That is why "oauthx" fails while "oauth:8080" passes.
    // A user name before @ is skipped, so evil@oauth still has the host "oauth".
    const Case cases[] = {
        {"morlane-oauth://oauth", true},
        {"morlane-oauth://oauth/", true},
        {"morlane-oauth://oauth?code=1", true},
        {"morlane-oauth://oauth/callback?code=1&state=x#frag", true},
        {"morlane-oauth://oauth#access_token=t", true},
        {"morlane-oauth://oauth:8080/?code=1", true},
        {"morlane-oauth://oauthx?code=1", false},
        {"morlane-oauth://other?code=1", false},
        {"morlane-oauth://OAUTH?code=1", false},
        {"Morlane-OAuth://oauth?code=1", false},
        {"morlane-oauth2://oauth?code=1", false},
        {"https://oauth/?code=1", false},
        {"morlane-oauth:oauth?code=1", false},
        {"morlane-oauth:///oauth", false},
        {"morlane-oauth://", false},
        {"oauth", false},
        {"", false},
        // The host hides behind a user name: it is "evil", not "oauth".
        {"morlane-oauth://oauth@evil/?code=1", false},
        {"morlane-oauth://evil@oauth/?code=1", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isOAuthCallback(c.url), c.callback) << c.url;
}

TEST(LaunchRequest, ArgumentsDecideWhatTheRunningInstanceDoes) {
    using Kind = LaunchRequest::Kind;
    struct Case {
        std::vector<std::string> arguments;
        LaunchRequest expected;
    };
    // No arguments at all means show the panel, but arguments of which none is recognised mean
    // ignore, even a single empty one. Unknown arguments are stepped over: after "--x" the URL
    // with code=2 is taken, and code=3 is never reached. Only a callback carries text along.
    const Case cases[] = {
        {{}, {Kind::showPanel, ""}},
        {{"morlane-oauth://oauth?code=1"}, {Kind::oauthCallback, "morlane-oauth://oauth?code=1"}},
        {{"--x", "morlane-oauth://oauth?code=2", "morlane-oauth://oauth?code=3"},
         {Kind::oauthCallback, "morlane-oauth://oauth?code=2"}},
        {{"morlane-oauth://other?code=1"}, {Kind::ignore, ""}},
        {{"/home/someone/file.txt"}, {Kind::ignore, ""}},
        {{""}, {Kind::ignore, ""}},
        {{"--show-panel"}, {Kind::showPanel, ""}},
        {{"--hide-panel"}, {Kind::hidePanel, ""}},
        {{"--toggle-panel"}, {Kind::togglePanel, ""}},
        {{"--settings"}, {Kind::showSettings, ""}},
        {{"--settings", "--hide-panel"}, {Kind::showSettings, ""}},
        {{"--settings=account"}, {Kind::ignore, ""}},
        // The first request among the arguments counts.
        {{"--toggle-panel", "morlane-oauth://oauth?code=4"}, {Kind::togglePanel, ""}},
        {{"morlane-oauth://oauth?code=5", "--hide-panel"},
         {Kind::oauthCallback, "morlane-oauth://oauth?code=5"}},
        // Only the exact spellings.
        {{"--toggle-panel=1"}, {Kind::ignore, ""}},
        {{"--Toggle-Panel"}, {Kind::ignore, ""}},
        {{"-toggle-panel"}, {Kind::ignore, ""}},
    };
    for (const auto& c : cases) {
        // front() on an empty vector is undefined, so the case without arguments gets a label of
        // its own.
        EXPECT_EQ(LaunchRequest::from(c.arguments), c.expected)
            << (c.arguments.empty() ? "(none)" : c.arguments.front());
    }
}

TEST(LaunchArguments, TravelWholeAndAHalfMessageIsRefused) {
    // An empty list and a list holding one empty string must stay different on the way, and an
    // empty string between others must not vanish. The last list carries bytes outside ASCII and a
    // control character.
    const std::vector<std::vector<std::string>> lists{
        {}, {""}, {"a", "", "b"}, {"morlane-oauth://oauth?code=é&x=\x01"}};
    for (const auto& list : lists) {
        const auto decoded = decodeLaunchArguments(encodeLaunchArguments(list));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, list);
    }
    // The length is given because a plain C string would end at the NUL and leave only "a".
    // Neither of these two messages has a NUL after its last argument, so each counts as cut off.
    EXPECT_FALSE(decodeLaunchArguments(std::string("a\0b", 3)));
    EXPECT_FALSE(decodeLaunchArguments("morlane-oauth://oauth"));
}

}  // namespace
}  // namespace morlane
