#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "conversation/core/WebEngineUser.h"

namespace morlane {
namespace {

// Root is refused the engine, whatever its environment says: the engine
// would end the program at the first reply, and the program never runs it
// without its sandbox.
TEST(WebEngineUser, OnlyRootFallsBackToPlainText) {
    struct Case {
        unsigned user;
        bool plainText;
    };
    const Case cases[] = {{0, true}, {1000, false}, {1, false}, {65534, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "user " << c.user);
        const auto refusal = webEngineRefusal({c.user});
        ASSERT_EQ(refusal.has_value(), c.plainText);
        if (refusal) {
            EXPECT_NE(refusal->find("plain text"), std::string::npos) << *refusal;
            EXPECT_NE(refusal->find("sandbox"), std::string::npos) << *refusal;
            EXPECT_NE(refusal->find("root"), std::string::npos) << *refusal;
        }
    }
}

// The switch Chromium reads to go without its sandbox changes nothing: the
// decision rests on the user alone.
TEST(WebEngineUser, TheCurrentProcessIsItsEffectiveUserWhateverTheEnvironment) {
    const char* before = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    const std::string saved = before ? before : "";
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    const WebEngineUser user = WebEngineUser::current();
    if (before)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", saved.c_str(), 1);
    else
        unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    EXPECT_EQ(user.effectiveUser, static_cast<unsigned>(geteuid()));
    EXPECT_EQ(webEngineRefusal(user).has_value(), geteuid() == 0);
}

}  // namespace
}  // namespace morlane
