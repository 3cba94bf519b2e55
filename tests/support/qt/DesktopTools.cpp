#include "tests/support/qt/DesktopTools.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

namespace morlane::test {

QString runTool(const QString& program, const QStringList& arguments, int limitMs) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(limitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList findWindows(const QStringList& criteria, int limitMs) {
    const QDeadlineTimer deadline(limitMs);
    do {
        const QStringList found =
            runTool(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + criteria,
                    static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1000)))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!found.isEmpty()) return found;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return {};
}

}  // namespace morlane::test
