// The log commands: save, copy, clear, close, and the two screenshots.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <exception>

#include "korvex/platform/clocks.h"
#include "korvex/batch/log_file.h"
#include "korvex/batch/window/batch_window.h"
#include "korvex/batch/window/overlay_capture.h"
#include "korvex/share/message_box.h"

namespace korvex::batch {
namespace {

using namespace std::chrono_literals;

// Wait before a screenshot, so the main window and this window have repainted.
constexpr auto kRepaintPause = 333ms;

// Default file name built from the current local time.
QString ProposedLogName()
{
    return QString::fromStdString(ProposedLogFileName(platform::LocalTime(std::chrono::system_clock::now())));
}

}  // namespace

bool BatchWindow::refuseOnEmptyLog(LogCommand command)
{
    // EmptyLogMessage returns a message only when this command is refused for the log's current
    // state.
    const auto message = EmptyLogMessage(command, log_.Empty());
    if (!message) return false;
    share::ShowMessage(this, QMessageBox::Information, *message, QMessageBox::Cancel);
    return true;
}

void BatchWindow::onSave()
{
    if (refuseOnEmptyLog(LogCommand::Save)) return;
    const std::optional<QString> chosen = choose_log_path_(this, ProposedLogName());
    // Nothing is written when the chooser is cancelled or returns an empty path.
    if (chosen && !chosen->isEmpty()) saveLog(*chosen);
}

bool BatchWindow::saveLog(const QString& path)
{
    try {
        // encodeName converts the path to the file system's local 8-bit encoding. Any exception
        // from writing goes to the error box.
        WriteLogFile(QFile::encodeName(path).toStdString(), log_.Lines());
        return true;
    } catch (const std::exception& error) {
        share::ShowError(this, std::string("\r  ") + error.what() + "  ");
        return false;
    }
}

void BatchWindow::onExit() { close(); }

// OK and Exit both go through close, which reaches done and so is deferred while a batch runs.
void BatchWindow::onOk() { close(); }

void BatchWindow::onClearAll()
{
    // Clears the stored log, the pane and the progress bar together, so they stay in step.
    log_.Clear();
    logPane->clear();
    progressBar->setValue(0);
}

void BatchWindow::onCopyAll()
{
    if (refuseOnEmptyLog(LogCommand::Copy)) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(log_.Text()), QClipboard::Clipboard);
}

void BatchWindow::onShotToClipboard()
{
    if (refuseOnEmptyLog(LogCommand::ScreenshotToClipboard)) return;
    const QImage picture = photograph();
    // A null picture has already been reported by photograph, so nothing more is done.
    if (!picture.isNull()) share::CopyToClipboard(picture);
}

void BatchWindow::onShotToFile()
{
    if (refuseOnEmptyLog(LogCommand::ScreenshotToFile)) return;
    const QImage picture = photograph();
    if (!picture.isNull()) share::SaveScreenshot(this, picture, choose_shot_path_);
}

// The main window with this window placed over its middle, once both have
// repainted; a null image once a box has said that there is none.
QImage BatchWindow::photograph()
{
    // Refreshes first, so the size label, rule and position match the main window, then pumps
    // events for the repaint pause.
    refreshFromMainWindow();
    delay(kRepaintPause);
    const QImage picture = CaptureWithOverlay(host_.mainWindow(), *this);
    if (picture.isNull()) share::ShowError(this, share::kCannotCaptureWindow);
    return picture;
}

}  // namespace korvex::batch
