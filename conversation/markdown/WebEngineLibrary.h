#pragma once

#include <memory>
#include <string>
#include <vector>

#include "conversation/markdown/MarkdownViewMaker.h"

namespace morlane {

// The reply views' web engine is a library of its own, loaded with the first
// reply rather than at start: the engine and the OpenGL context it needs
// cost about a second of start-up.
struct WebEngineLoad {
    std::unique_ptr<MarkdownViewMaker> maker;
    // Why there is no maker: every place tried and what went wrong there.
    std::string failure;
};

inline constexpr char kWebEngineLibraryName[] = "libmorlane_web_engine.so";

// Where the library is looked for, in order: beside the program (the build
// tree), then the installed library folder relative to the program's.
std::vector<std::string> webEngineLibraryPaths(const std::string& programFolder);

// A program that links the library already holds its entry point and uses
// that; otherwise the first of `paths` that loads. Makes the OpenGL context
// the engine shares its surfaces through before the engine loads. Main
// thread, with the application object made.
WebEngineLoad loadWebEngine(const std::vector<std::string>& paths);

}  // namespace morlane
