/*
 * Follows a crash report from the fatal signal to the collector. A forked child installs the
 * handler and raises the signal, the parent reads the wait status and the file left behind, and
 * sendAll then runs the asynchronous sending against a loopback server. A report has to stay on
 * disk until a collector accepts it, so the tests count what is still pending after sending.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <sstream>

#include "ai-client/CurlURLSession.h"
#include "shell/core/CrashReports.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempDir.h"

namespace morlane {
namespace {

using test::LoopbackServer;

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child that installs the handler and dies of `signal`; its exit status.
int crashAChild(const std::filesystem::path& folder, int signal) {
    // Forking keeps the crash and the installed handler out of the test process. If the signal did
    // not kill the child, _exit(0) would end it without running the exit handlers copied from the
    // test runner, and the parent would see a normal exit.
    const pid_t child = ::fork();
    if (child == 0) {
        CrashReports::installHandler(folder, "0.1.0");
        ::raise(signal);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(CrashReports, AFatalSignalLeavesAReportAndTheProcessStillDiesOfIt) {
    for (int signal : {SIGSEGV, SIGABRT, SIGFPE}) {
        test::TempDir folder;
        const auto reports = folder.path() / "crashes";
        const int status = crashAChild(reports, signal);
        // False here means the child outlived its signal and reached _exit, so the handler had
        // swallowed it.
        ASSERT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
        const auto pending = CrashReports::pending(reports);
        ASSERT_EQ(pending.size(), 1u) << signal;
        const auto text = contents(pending.front());
        EXPECT_NE(text.find("version: 0.1.0\n"), std::string::npos) << text;
        EXPECT_NE(text.find("signal: " + std::to_string(signal) + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("stack:\n"), std::string::npos);
        // The mask keeps the permission bits alone; owner_all is 0700, so group and others can
        // neither list nor open the reports.
        EXPECT_EQ(std::filesystem::status(reports).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
    }
}

std::size_t sendAll(const std::filesystem::path& folder, const std::string& url,
                    const std::string& secret) {
    CurlURLSession transport;
    // The count arrives through a callback; the promise turns it into a return value the tests can
    // compare.
    std::promise<std::size_t> sent;
    auto future = sent.get_future();
    CrashReports::sendPending(transport, folder, url, secret,
                              [&](std::size_t count) { sent.set_value(count); });
    // No test expects 999, so a callback that never comes fails the comparison instead of hanging
    // the run.
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return 999;
    return future.get();
}

TEST(CrashReports, ReportsAreSentOnlyToACollectorSetWithItsSecret) {
    test::TempDir folder;
    const auto reports = folder.path() / "crashes";
    crashAChild(reports, SIGSEGV);
    ASSERT_EQ(CrashReports::pending(reports).size(), 1u);
    // Read before sending, because a delivered report is removed from the folder.
    const auto report = contents(CrashReports::pending(reports).front());

    LoopbackServer collector;
    collector.route("POST", "/reports", LoopbackServer::Reply::json("{}", 201));
    const auto url = collector.baseUrl() + "/reports";
    struct Unset {
        std::string url;
        std::string secret;
    };
    // The first three rows lack an address, a secret or both. The last has both and must still
    // send nothing: plain http to a remote host would carry the secret unencrypted.
    for (const auto& unset : std::vector<Unset>{Unset{"", "s3cret"}, Unset{url, ""}, Unset{"", ""},
                                                Unset{"http://example.org/reports", "s3cret"}})
        EXPECT_EQ(sendAll(reports, unset.url, unset.secret), 0u) << unset.url;
    // Of the four rows only the one with the empty secret points at this collector, so that is the
    // row this check covers.
    EXPECT_TRUE(collector.requests().empty());
    EXPECT_EQ(CrashReports::pending(reports).size(), 1u);

    EXPECT_EQ(sendAll(reports, url, "s3cret"), 1u);
    ASSERT_EQ(collector.requests().size(), 1u);
    EXPECT_EQ(collector.requests().front().header("authorization"), "Bearer s3cret");
    EXPECT_EQ(collector.requests().front().body, report);
    EXPECT_TRUE(CrashReports::pending(reports).empty());
}

TEST(CrashReports, AReportTheCollectorRefusesWaitsForTheNextStart) {
    test::TempDir folder;
    const auto reports = folder.path() / "crashes";
    crashAChild(reports, SIGBUS);
    LoopbackServer collector;
    collector.route("POST", "/reports", LoopbackServer::Reply::json("{}", 503));
    EXPECT_EQ(sendAll(reports, collector.baseUrl() + "/reports", "s3cret"), 0u);
    // One request shows that the 503 was not retried within the same call; the file stays for a
    // later one.
    EXPECT_EQ(collector.requests().size(), 1u);
    EXPECT_EQ(CrashReports::pending(reports).size(), 1u);
}

}  // namespace
}  // namespace morlane
