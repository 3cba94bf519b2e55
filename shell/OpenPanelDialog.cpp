#include "shell/OpenPanelDialog.h"

#include <QMessageBox>
#include <QMimeDatabase>

#include "foundation/LocalizedText.h"

namespace morlane {
namespace {

// Name filters for MIME type patterns; "image/*" stands for every image
// type the MIME database knows.
QStringList filtersFor(const std::vector<std::string>& types) {
    QStringList globs;
    QMimeDatabase database;
    for (const auto& type : types) {
        const QString pattern = QString::fromStdString(type);
        for (const auto& mime : database.allMimeTypes()) {
            const bool matches = pattern.endsWith(QLatin1String("/*"))
                                     ? mime.name().startsWith(pattern.chopped(1))
                                     : mime.name() == pattern;
            if (matches) globs << mime.globPatterns();
        }
    }
    globs.removeDuplicates();
    return {QStringLiteral("(%1)").arg(globs.join(QLatin1Char(' ')))};
}

}  // namespace

OpenPanelDialog::OpenPanelDialog(const OpenPanelConfiguation& configuration, QWidget* parent)
    : QFileDialog(parent), limit_(configuration.limitURL) {
    setOption(QFileDialog::DontUseNativeDialog);
    setObjectName(QStringLiteral("OpenPanel"));
    setWindowTitle(QString::fromStdString(configuration.title));
    setAcceptMode(QFileDialog::AcceptOpen);
    if (configuration.canChooseDirectories && !configuration.canChooseFiles)
        setFileMode(QFileDialog::Directory);
    else
        setFileMode(configuration.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                          : QFileDialog::ExistingFile);
    setOption(QFileDialog::ReadOnly, !configuration.canCreateDirectories);
    if (!configuration.allowedContentTypes.empty())
        setNameFilters(filtersFor(configuration.allowedContentTypes));
    if (configuration.initURL) setDirectory(QString::fromStdString(*configuration.initURL));
    setSizeGripEnabled(true);
}

void OpenPanelDialog::accept() {
    if (limit_) {
        for (const auto& path : selectedFiles()) {
            if (isInsideLimit(path.toStdString(), *limit_)) continue;
            refuse();
            return;
        }
    }
    QFileDialog::accept();
}

// The refusal sits on this dialog as a sheet: it blocks the dialog alone,
// and `accept` returns at once, the dialog still up.
void OpenPanelDialog::refuse() {
    auto* box = new QMessageBox(
        QMessageBox::Warning, windowTitle(),
        QString::fromStdString(LocalizedText::messageMustBeASubfolderOfTheProject.value()),
        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("limitRefusal"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace morlane
