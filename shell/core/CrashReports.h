#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Defaults.h"

namespace morlane {

class URLSessionProtocol;

// Reports of crashes. A fatal signal writes a short report (the signal, the
// program's version and a stack trace) into a folder of the user's state
// folder and lets the process die as it would have. At the next start the
// reports are sent, but only to a collector the user or packager set up:
// both "crashReportURL" and "crashReportSecret" must be set, and no secret is
// built in. Without them nothing leaves the machine.
class CrashReports {
public:
    static DefaultsKey<std::string> urlKey() { return defaultsKey("crashReportURL", ""); }
    static DefaultsKey<std::string> secretKey() { return defaultsKey("crashReportSecret", ""); }

    // $XDG_STATE_HOME/morlane/crashes.
    static std::filesystem::path defaultFolder();

    // Installs the handler of SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT,
    // writing into `folder` (made now). Everything the handler needs is
    // prepared here, since a signal handler may not allocate.
    static void installHandler(const std::filesystem::path& folder, std::string_view version);

    // The reports waiting in `folder`, oldest first.
    static std::vector<std::filesystem::path> pending(const std::filesystem::path& folder);

    using Completion = std::function<void(std::size_t sent)>;

    // Sends every report of `folder` to `url`, one request each with the
    // secret as bearer token, and removes those the collector accepted
    // (2xx); the others wait for the next start. Does nothing (and completes
    // with 0) unless both url and secret are set and the url is https (or
    // http to this computer). `completion` runs on the transport's thread.
    static void sendPending(URLSessionProtocol& transport, const std::filesystem::path& folder,
                            const std::string& url, const std::string& secret,
                            Completion completion);
};

}  // namespace morlane
