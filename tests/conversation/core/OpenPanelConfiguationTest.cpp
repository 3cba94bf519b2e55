/*
 * Checks isInsideLimit(), which tells whether a path is a given folder or lies beneath it,
 * comparing whole components.
 */
#include <gtest/gtest.h>

#include "conversation/core/OpenPanelConfiguation.h"

namespace morlane {
namespace {

TEST(OpenPanelLimit, ComparesWholePathComponents) {
    struct Row {
        const char* path;
        const char* limit;
        bool inside;
    };
    // Dots are resolved before comparing: /a/project/../secret becomes /a/secret and falls
    // outside, while /a//project/./src becomes /a/project/src and stays inside. A relative or
    // empty path is outside an absolute limit.
    const Row rows[] = {
        {"/a/project", "/a/project", true},
        {"/a/project/src/main.cpp", "/a/project", true},
        {"/a/project/", "/a/project", true},
        {"/a/project/src", "/a/project/", true},
        {"/a/project-old", "/a/project", false},  // a text prefix, not a subfolder
        {"/a/projects/x", "/a/project", false},
        {"/a/project/../secret", "/a/project", false},
        {"/a//project/./src", "/a/project", true},
        {"/a", "/a/project", false},
        {"/anything", "/", true},
        {"relative/path", "/a", false},
        {"", "/a", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(isInsideLimit(row.path, row.limit), row.inside)
            << row.path << " in " << row.limit;
}

}  // namespace
}  // namespace morlane
