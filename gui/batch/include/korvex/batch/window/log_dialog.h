// The file dialog for saving the batch log.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace korvex::batch {

// Asks for the file to save the log to; empty when the user cancels.
using LogPathChooser = std::function<std::optional<QString>(QWidget* parent, const QString& proposed)>;

// "Save batch data", one filter "*.txt", default suffix "txt", asks before
// overwriting, proposes `proposed`.
void ConfigureLogDialog(QFileDialog& dialog, const QString& proposed);

// Shows the configured dialog.
std::optional<QString> AskLogPath(QWidget* parent, const QString& proposed);

}  // namespace korvex::batch
