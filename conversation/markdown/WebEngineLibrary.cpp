#include "conversation/markdown/WebEngineLibrary.h"

#include <dlfcn.h>

#include <QOpenGLContext>
#include <filesystem>

// Exported by Qt's GUI library without a public declaration: the context
// every OpenGL context of the program shares with. The web engine expects
// it to exist once it loads; without it the engine crashes on its first
// page. Qt makes it only when asked before the application object exists,
// which costs every start an OpenGL context: the program makes it here
// instead, when the first reply needs it.
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace morlane {
namespace {

#ifndef MORLANE_WEB_ENGINE_INSTALL_DIR
#define MORLANE_WEB_ENGINE_INSTALL_DIR "../lib/morlane"
#endif

std::string prepareSharedOpenGL() {
    if (QOpenGLContext::globalShareContext()) return {};
    auto* context = new QOpenGLContext;
    if (!context->create()) {
        delete context;
        return "no OpenGL context could be made for it";
    }
    qt_gl_set_global_share_context(context);
    return {};
}

MakeMarkdownViewMaker entryIn(void* handle) {
    return reinterpret_cast<MakeMarkdownViewMaker>(dlsym(handle, kMakeMarkdownViewMakerSymbol));
}

WebEngineLoad made(MakeMarkdownViewMaker entry) {
    return {.maker = std::unique_ptr<MarkdownViewMaker>(entry())};
}

}  // namespace

std::vector<std::string> webEngineLibraryPaths(const std::string& programFolder) {
    const std::filesystem::path folder(programFolder);
    return {(folder / kWebEngineLibraryName).string(),
            (folder / MORLANE_WEB_ENGINE_INSTALL_DIR / kWebEngineLibraryName)
                .lexically_normal()
                .string()};
}

// The library is never unloaded: the engine keeps threads and processes
// for the life of the program.
WebEngineLoad loadWebEngine(const std::vector<std::string>& paths) {
    if (const auto linked = entryIn(RTLD_DEFAULT)) return made(linked);
    std::string failure;
    for (const auto& path : paths) {
        if (!failure.empty()) failure += "; ";
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            failure += path + ": not found";
            continue;
        }
        if (auto gl = prepareSharedOpenGL(); !gl.empty()) return {.failure = path + ": " + gl};
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            failure += why ? std::string(why) : path + ": not loadable";
            continue;
        }
        if (const auto entry = entryIn(handle)) return made(entry);
        failure += path + ": no " + kMakeMarkdownViewMakerSymbol;
        dlclose(handle);
    }
    return {.failure = failure};
}

}  // namespace morlane
