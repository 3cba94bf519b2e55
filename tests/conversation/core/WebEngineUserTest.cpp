#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "conversation/core/WebEngineUser.h"

namespace morlane {
namespace {

// Only root without the user's own switch is refused the engine: the
// engine would end the program at the first reply.
TEST(WebEngineUser, OnlyRootWithTheSandboxOnFallsBackToPlainText) {
    struct Case {
        unsigned user;
        bool switchedOff;
        bool plainText;
    };
    const Case cases[] = {
        {0, false, true},    {0, true, false},  {1000, false, false},
        {1000, true, false}, {1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "user " << c.user << ", off " << c.switchedOff);
        const auto refusal = webEngineRefusal({c.user, c.switchedOff});
        ASSERT_EQ(refusal.has_value(), c.plainText);
        if (refusal) {
            EXPECT_NE(refusal->find("plain text"), std::string::npos) << *refusal;
            EXPECT_NE(refusal->find("sandbox"), std::string::npos) << *refusal;
            EXPECT_NE(refusal->find("root"), std::string::npos) << *refusal;
        }
    }
}

TEST(WebEngineUser, TheCurrentProcessIsReadFromItsUserAndEnvironment) {
    const char* before = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    const std::string saved = before ? before : "";
    unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    EXPECT_EQ(WebEngineUser::current().effectiveUser, static_cast<unsigned>(geteuid()));
    EXPECT_FALSE(WebEngineUser::current().sandboxSwitchedOff);
    // Set counts, whatever its value.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "", 1);
    EXPECT_TRUE(WebEngineUser::current().sandboxSwitchedOff);
    if (before)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", saved.c_str(), 1);
    else
        unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
}

}  // namespace
}  // namespace morlane
