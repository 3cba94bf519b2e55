#include "tests/support/TestCertificate.h"

#include "tests/support/SelfSignedCertificate.h"

namespace morlane::test {

TestCertificate::TestCertificate() {
    const auto files = writeSelfSignedCertificate(folder_.path());
    certificateFile_ = files.certificateFile;
    privateKeyFile_ = files.privateKeyFile;
}

}  // namespace morlane::test
