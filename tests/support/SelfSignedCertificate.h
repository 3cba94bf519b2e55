#pragma once

#include <filesystem>
#include <string>

namespace morlane::test {

struct SelfSignedCertificate {
    std::string certificateFile;
    std::string privateKeyFile;
};

// Makes a self-signed certificate for 127.0.0.1 (its own authority) and
// writes it and its private key as cert.pem and key.pem into `folder`. Only
// OpenSSL is needed, so the benchmarks use it too.
SelfSignedCertificate writeSelfSignedCertificate(const std::filesystem::path& folder);

}  // namespace morlane::test
