/*
 * Checks how environment variables decide the session type, the Qt platform to ask for and whether
 * the application can start. Variables come from a map through a lookup function, so the results
 * don't depend on the desktop the tests run on. The first test covers the combinations, the second
 * the wording of the failures.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/DesktopSession.h"

namespace morlane {
namespace {

DesktopSession sessionOf(const std::map<std::string, std::string>& variables) {
    // An absent variable gives null and an empty one gives "", as getenv does, so the cases can
    // tell the two apart. The returned pointer belongs to the map, which has to outlive the
    // lookup.
    return DesktopSession::from([&](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    });
}

TEST(DesktopSession, TheEnvironmentDecidesTheSessionAndTheWindowSystemToUse) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> variables;
        bool wayland;
        std::string platform;  // what to ask Qt for; empty: leave it
        bool starts;
    };
    // "xcb" is expected only where the session is Wayland, DISPLAY is set and the user named no
    // platform. Under plain X11 the choice is left to Qt.
    const Case cases[] = {
        {"X11", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, false, "", true},
        {"Wayland with XWayland",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}},
         true,
         "xcb",
         true},
        {"Wayland named only by the session type",
         {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}},
         true,
         "xcb",
         true},
        {"an empty WAYLAND_DISPLAY is none",
         {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":0"}},
         false,
         "",
         true},
        {"the user's own platform is kept",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}, {"QT_QPA_PLATFORM", "wayland"}},
         true,
         "",
         true},
        {"Wayland without XWayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, true, "", false},
        {"no display at all", {}, false, "", false},
        {"an empty DISPLAY is none", {{"DISPLAY", ""}}, false, "", false},
        {"offscreen, as asked", {{"QT_QPA_PLATFORM", "offscreen"}}, false, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto session = sessionOf(c.variables);
        EXPECT_EQ(session.wayland, c.wayland);
        EXPECT_EQ(session.platformToUse(), c.platform);
        // startFailure() holds a message only when the start fails, hence the negation.
        EXPECT_EQ(!session.startFailure().has_value(), c.starts);
    }
}

TEST(DesktopSession, AFailedStartSaysWhatIsMissing) {
    const auto wayland = sessionOf({{"WAYLAND_DISPLAY", "wayland-0"}}).startFailure();
    ASSERT_TRUE(wayland);
    EXPECT_NE(wayland->find("XWayland"), std::string::npos) << *wayland;
    const auto none = sessionOf({}).startFailure();
    ASSERT_TRUE(none);
    EXPECT_NE(none->find("DISPLAY"), std::string::npos) << *none;
    // Without a Wayland session, advice about XWayland would mislead, so the message must leave it
    // out.
    EXPECT_EQ(none->find("XWayland"), std::string::npos) << *none;
}

}  // namespace
}  // namespace morlane
