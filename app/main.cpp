#include <QApplication>

#include "app/Application.h"
#include "app/TerminationSignals.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("morlane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Morlane"));
    QApplication::setDesktopFileName(QStringLiteral("morlane"));

    morlane::TerminationSignals termination;
    int status = 0;
    {
        morlane::Application morlane;
        morlane.start();
        status = QApplication::exec();
    }
    return status;
}
