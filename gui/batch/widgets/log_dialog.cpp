/*
 * Builds and runs the save dialog for batch data. ConfigureLogDialog prepares a fresh QFileDialog
 * to save a .txt file under a proposed name. AskLogPath shows it modally and returns the chosen
 * path.
 */
#include "korvex/batch/window/log_dialog.h"

#include <QFileDialog>

namespace korvex::batch {

void ConfigureLogDialog(QFileDialog& dialog, const QString& proposed)
{
    dialog.setWindowTitle(QStringLiteral("Save batch data"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("*.txt"));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // Passing false keeps the overwrite question on, so an existing file is replaced only after
    // the user agrees.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setSizeGripEnabled(true);
    dialog.selectFile(proposed);
}

std::optional<QString> AskLogPath(QWidget* parent, const QString& proposed)
{
    QFileDialog dialog(parent);
    ConfigureLogDialog(dialog, proposed);
    // Cancelling gives nothing, and so does an accept with no file selected.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

}  // namespace korvex::batch
