#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace morlane::test {

// The application in this process, as a new user: home, XDG folders and
// runtime folder in a temporary folder, the program's files beside the
// test program, where the application looks for them.
class AppHome : public ::testing::Test {
protected:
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

    // Where the program keeps its conversations.
    std::filesystem::path documents() const {
        return home.path() / "home" / "Documents" / "com.veldarine.gpt";
    }

    TempDir home;
    ScopedEnv homeVariable{"HOME", at("home")};
    ScopedEnv config{"XDG_CONFIG_HOME", at("config")};
    ScopedEnv data{"XDG_DATA_HOME", at("data")};
    ScopedEnv cache{"XDG_CACHE_HOME", at("cache")};
    ScopedEnv state{"XDG_STATE_HOME", at("state")};
};

}  // namespace morlane::test
