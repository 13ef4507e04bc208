// The log commands: save, copy, clear, close, and the two screenshots.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <exception>

#include "korvex/batch/date_time_text.h"
#include "korvex/batch/log_file.h"
#include "korvex/batch/window/batch_window.h"
#include "korvex/batch/window/overlay_capture.h"
#include "korvex/share/message_box.h"

namespace korvex::batch {
namespace {

using namespace std::chrono_literals;

constexpr auto kRepaintPause = 333ms;

QString ProposedLogName()
{
    return QString::fromStdString(ProposedLogFileName(LocalTime(std::chrono::system_clock::now())));
}

}  // namespace

bool Tfbatch::refuseOnEmptyLog(LogCommand command)
{
    const auto message = EmptyLogMessage(command, log_.Empty());
    if (!message) return false;
    share::ShowMessage(this, QMessageBox::Information, *message, QMessageBox::Cancel);
    return true;
}

void Tfbatch::Save2Click()
{
    if (refuseOnEmptyLog(LogCommand::Save)) return;
    const std::optional<QString> chosen = choose_log_path_(this, ProposedLogName());
    if (chosen && !chosen->isEmpty()) SaveLog(*chosen);
}

bool Tfbatch::SaveLog(const QString& path)
{
    try {
        WriteLogFile(QFile::encodeName(path).toStdString(), log_.Lines());
        return true;
    } catch (const std::exception& error) {
        share::ShowError(this, std::string("\r  ") + error.what() + "  ");
        return false;
    }
}

void Tfbatch::Exit1Click() { close(); }

void Tfbatch::okClick() { close(); }

void Tfbatch::Clearall1Click()
{
    log_.Clear();
    Memo1->clear();
    progress->setValue(0);
}

void Tfbatch::Copyall1Click()
{
    if (refuseOnEmptyLog(LogCommand::Copy)) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(log_.Text()), QClipboard::Clipboard);
}

void Tfbatch::ScreentoClipboard1Click()
{
    if (refuseOnEmptyLog(LogCommand::ScreenshotToClipboard)) return;
    const QImage picture = photograph();
    if (picture.isNull()) return share::ShowError(this, "\r  Cannot capture the window  ");
    share::CopyToClipboard(picture);
}

void Tfbatch::File2Click()
{
    if (refuseOnEmptyLog(LogCommand::ScreenshotToFile)) return;
    const QImage picture = photograph();
    if (picture.isNull()) return share::ShowError(this, "\r  Cannot capture the window  ");
    share::SaveScreenshot(this, picture, choose_shot_path_);
}

// The main window with this window placed over its middle, once both have repainted.
QImage Tfbatch::photograph()
{
    FormShow();
    Delay(kRepaintPause);
    return CaptureWithOverlay(host_.MainWindow(), *this);
}

}  // namespace korvex::batch
