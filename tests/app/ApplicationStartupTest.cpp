#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/Application.h"
#include "shell/SingleInstance.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

// The application in this process, as a new user: home, XDG folders and
// runtime folder in a temporary folder.
class ApplicationStartupTest : public ::testing::Test {
protected:
    // The program's files beside the test program, where the application
    // looks for them.
    void SetUp() override {
        std::error_code error;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
        ASSERT_FALSE(error);
        std::filesystem::create_directories(self.parent_path() / "resources");
        std::filesystem::copy(MORLANE_APP_RESOURCES, self.parent_path() / "resources",
                              std::filesystem::copy_options::overwrite_existing |
                                  std::filesystem::copy_options::recursive);
    }

    std::string at(const char* name) const { return (home.path() / name).string(); }

    // Starts an application and runs the event loop until its launch steps
    // are done (bounded); its steps.
    std::vector<std::string> startAndFinishLaunching() {
        SingleInstance instance(QString::fromStdString(at("runtime")));
        EXPECT_TRUE(instance.claim());
        Application application(instance);
        application.start();
        const auto launched = [&] {
            const auto& steps = application.startupSteps();
            return std::find(steps.begin(), steps.end(), "tokenCalculator") != steps.end();
        };
        QDeadlineTimer bound(60000);
        while (!launched() && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Whatever the launch still does runs before the application goes.
        QCoreApplication::processEvents();
        return application.startupSteps();
    }

    test::TempDir home;
    test::ScopedEnv homeVariable{"HOME", at("home")};
    test::ScopedEnv config{"XDG_CONFIG_HOME", at("config")};
    test::ScopedEnv data{"XDG_DATA_HOME", at("data")};
    test::ScopedEnv cache{"XDG_CACHE_HOME", at("cache")};
    test::ScopedEnv state{"XDG_STATE_HOME", at("state")};
};

TEST_F(ApplicationStartupTest, StartsInOrderAndClearsTheImageCacheOnlyOnce) {
    // An image left in the cache by an earlier version.
    const auto cached = home.path() / "cache" / "morlane" / "images" / "old-entry";
    std::filesystem::create_directories(cached.parent_path());
    std::ofstream(cached) << "image";

    const std::vector<std::string> first = startAndFinishLaunching();
    EXPECT_EQ(first,
              (std::vector<std::string>{"statusItem", "databases", "panel", "launchHandler",
                                        "crashReports", "cloud", "tokenCalculator", "clearCache"}));
    EXPECT_FALSE(std::filesystem::exists(cached));

    std::filesystem::create_directories(cached.parent_path());
    std::ofstream(cached) << "image";
    const std::vector<std::string> second = startAndFinishLaunching();
    EXPECT_EQ(second, (std::vector<std::string>{"statusItem", "databases", "panel", "launchHandler",
                                                "crashReports", "cloud", "tokenCalculator"}));
    EXPECT_TRUE(std::filesystem::exists(cached));
}

}  // namespace
}  // namespace morlane
