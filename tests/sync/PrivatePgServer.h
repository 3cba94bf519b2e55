#pragma once

// A PostgreSQL server of a test's own, started and stopped with the same
// script as test.sh's, for what the shared one must not go through: TLS on a
// port, or going away and coming back.

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace morlane::test {

class PrivatePgServer {
public:
    // Socket only; with a port, certificate and key also TLS on 127.0.0.1.
    explicit PrivatePgServer(const std::string& tlsArguments = {}) {
        char folder[] = "/tmp/morlane-pg.XXXXXX";
        if (!::mkdtemp(folder)) return;
        dir = folder;
        FILE* pipe = ::popen((script("start") + " " + tlsArguments).c_str(), "r");
        char line[512] = {};
        if (pipe && std::fgets(line, sizeof line, pipe)) conninfo = line;
        if (pipe) started = ::pclose(pipe) == 0;
        while (!conninfo.empty() && conninfo.back() == '\n') conninfo.pop_back();
    }
    ~PrivatePgServer() {
        if (!dir.empty()) run("stop");
    }
    PrivatePgServer(const PrivatePgServer&) = delete;
    PrivatePgServer& operator=(const PrivatePgServer&) = delete;

    // Shuts the server down, keeping its data, and starts it again.
    bool pause() { return run("pause"); }
    bool resume() { return run("resume"); }

    // The superuser's password, as the script printed it.
    std::string password() const {
        const auto at = conninfo.find("password=");
        if (at == std::string::npos) return {};
        const auto end = conninfo.find(' ', at);
        return conninfo.substr(at + 9, end - at - 9);
    }

    std::string dir;
    // libpq parameters for the superuser "postgres".
    std::string conninfo;
    bool started = false;

private:
    std::string script(const char* command) const {
        return std::string(MORLANE_SOURCE_DIR) + "/scripts/pg-test-server.sh " + command + " " +
               dir;
    }
    bool run(const char* command) const { return std::system(script(command).c_str()) == 0; }
};

}  // namespace morlane::test
