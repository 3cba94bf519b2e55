#pragma once

#include <string>

#include "tests/support/LoopbackServer.h"
#include "tests/support/TempDir.h"

namespace morlane::test {

// A self-signed certificate for 127.0.0.1 made by the test itself, written as
// PEM files into a temporary folder: what an HTTPS loopback server presents
// and what a client is told to trust.
class TestCertificate {
public:
    TestCertificate();

    LoopbackServer::Tls tls() const { return {certificateFile_, privateKeyFile_}; }
    // The certificate, to trust as the only authority.
    const std::string& certificateFile() const { return certificateFile_; }

private:
    TempDir folder_;
    std::string certificateFile_;
    std::string privateKeyFile_;
};

}  // namespace morlane::test
