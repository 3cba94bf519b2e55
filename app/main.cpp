#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "app/Application.h"
#include "app/TerminationSignals.h"
#include "conversation/markdown/WebEngineArguments.h"
#include "foundation/LocalizedText.h"
#include "platform/DesktopSession.h"
#include "platform/UserFolders.h"
#include "shell/SingleInstance.h"
#include "shell/core/CrashReports.h"
#include "shell/core/DesktopRegistration.h"
#include "store/AppDatabase.h"
#include "ui-kit/CaretBlinkTimeout.h"

namespace {

std::vector<std::string> launchArguments(const QStringList& arguments) {
    std::vector<std::string> list;
    for (qsizetype i = 1; i < arguments.size(); ++i) list.push_back(arguments[i].toStdString());
    return morlane::withoutWebEngineSwitches(std::move(list));
}

// A database that cannot be opened ends the program; someone who started it
// from a menu sees why in a dialog before it does.
void presentFatalError(const std::string& message) {
    if (!qApp || QThread::currentThread() != qApp->thread()) return;
    QMessageBox::critical(
        nullptr, QStringLiteral("Morlane"),
        QString::fromStdString(morlane::LocalizedText::databaseOpenFailed.value() + "\n\n" +
                               message));
    // Said and shown: this is no crash to report.
    std::_Exit(EXIT_FAILURE);
}

void registerWithTheDesktop() {
    const auto result = morlane::DesktopRegistration::registerProgram(
        QCoreApplication::applicationFilePath().toStdString(), morlane::dataFolder(),
        morlane::configFolder());
    if (!result.failure.empty())
        std::fprintf(stderr, "The desktop entry was not written: %s\n", result.failure.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    morlane::CrashReports::installHandler(morlane::CrashReports::defaultFolder(), MORLANE_VERSION);
    // Without any display Qt would abort; say what is missing instead. On
    // Wayland the panel goes through XWayland, which lets it place itself.
    const auto session = morlane::DesktopSession::current();
    if (const auto failure = session.startFailure()) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 1;
    }
    const auto platform = session.platformToUse();
    if (!platform.empty()) qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
    // The web engine, loaded with the first reply, reads its switches from
    // the application's arguments.
    morlane::ArgumentsWithWebEngineSwitches arguments(argc, argv);
    QApplication application(arguments.argc(), arguments.argv());
    // Programs started from here (a mail program, a file manager) choose
    // their own window system.
    if (!platform.empty()) qunsetenv("QT_QPA_PLATFORM");
    QApplication::setApplicationName(QStringLiteral("morlane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Morlane"));
    QApplication::setApplicationVersion(QStringLiteral(MORLANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("morlane"));
    // The program lives on while its panel is hidden; the tray's Quit ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    // A later start hands its arguments (a sign-in link, or none: show the
    // panel) to the running one and leaves.
    morlane::SingleInstance instance;
    if (!instance.claim()) {
        if (instance.error().isEmpty()) {
            if (instance.handOver(launchArguments(QApplication::arguments()))) return 0;
            std::fprintf(stderr, "Morlane is running but did not answer.\n");
            return 1;
        }
        // Nothing that could be trusted to hand over to: come up alone.
        std::fprintf(stderr, "%s\nMorlane runs without the single-instance check.\n",
                     qPrintable(instance.error()));
    }
    registerWithTheDesktop();
    morlane::setFatalErrorPresenter(presentFatalError);

    morlane::TerminationSignals termination;
    // A panel left open idles without repainting its caret.
    morlane::CaretBlinkTimeout caretBlink(application);
    int status = 0;
    {
        morlane::Application morlane(instance);
        // The session manager asks before it ends the session: what waits
        // is saved then, and again when the quit comes.
        QObject::connect(&application, &QGuiApplication::commitDataRequest, &application,
                         [&morlane](QSessionManager&) { morlane.saveEverythingPending(); });
        // The first start's own arguments count as a later start's would.
        morlane.start(launchArguments(QApplication::arguments()));
        status = QApplication::exec();
    }
    return status;
}
