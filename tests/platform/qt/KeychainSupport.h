#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <cstdlib>
#include <functional>

#include "tests/support/qt/DesktopTools.h"

namespace morlane::test {

// What `secret-tool` (libsecret's own client) finds filed under a service
// and key, as any other program on the desktop would see it; none when it
// finds nothing.
inline std::optional<QByteArray> secretToolLookup(const QString& service, const QString& key) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                               service, QStringLiteral("user"), key});
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0) return std::nullopt;
    return tool.readAllStandardOutput();
}

inline bool secretToolStore(const QString& service, const QString& key, const QByteArray& secret) {
    QProcess tool;
    tool.start(
        QStringLiteral("secret-tool"),
        {QStringLiteral("store"), QStringLiteral("--label=test"), QStringLiteral("server"), service,
         QStringLiteral("user"), key, QStringLiteral("type"), QStringLiteral("plaintext")});
    tool.write(secret);
    tool.closeWriteChannel();
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

}  // namespace morlane::test
