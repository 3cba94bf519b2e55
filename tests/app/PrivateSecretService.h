#pragma once

#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>

namespace morlane::test {

// A session bus and an unlocked secret service of this test's own, inside
// `folder`: keys stored there are seen by no other test running beside it.
// The bus address is this process's from construction on; the first use of
// the session bus must come after that (one test per process, as CTest runs
// them). Both services are stopped by their process when the object goes.
class PrivateSecretService {
public:
    explicit PrivateSecretService(const std::filesystem::path& folder);
    ~PrivateSecretService();
    PrivateSecretService(const PrivateSecretService&) = delete;
    PrivateSecretService& operator=(const PrivateSecretService&) = delete;

    // Empty while running; else what did not start.
    const std::string& failure() const { return failure_; }

private:
    bool secretServiceAnswers() const;

    QProcess bus_;
    QProcess keyring_;
    QString address_;
    std::optional<QByteArray> previousAddress_;
    std::string failure_;
};

}  // namespace morlane::test
