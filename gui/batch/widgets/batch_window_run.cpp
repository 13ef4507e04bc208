// Showing the batch window, running a batch, and the evaluation's hooks.
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <exception>

#include "korvex/batch/date_time_text.h"
#include "korvex/batch/window/batch_window.h"
#include "korvex/batch/window/placement.h"
#include "korvex/share/message_box.h"

namespace korvex::batch {
namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

BatchHooks Tfbatch::runnerHooks()
{
    BatchHooks hooks;
    hooks.run_one = [this](int) { return host_.RunOnce(); };
    hooks.wait = [this](std::chrono::milliseconds duration) { Delay(duration); };
    hooks.append_line = [this](std::string_view line) { AddLine(line); };
    hooks.now_text = [this] { return StatusTimeNow(); };
    hooks.progress = [this](int position, int maximum) { ShowProgress(position, maximum); };
    return hooks;
}

void Tfbatch::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Tfbatch::FormShow()
{
    sizeLabel->setText(Q(host_.SizeText()));
    Bevel1->setVisible(host_.TopRuleVisible());
    const QPoint outer = host_.MainWindow().frameGeometry().topLeft();
    const QSize client = host_.MainClientSize();
    const ScreenPoint place = BatchWindowPlace({outer.x(), outer.y(), client.width(), client.height()},
                                               kBatchClientWidth, kBatchClientHeight);
    move(place.left, place.top);
    const bool allowed = BatchSizeAllowed(host_.DigitCount());
    sizeLabel->setEnabled(allowed);
    start->setEnabled(allowed);
}

void Tfbatch::startClick()
{
    if (runner_->Running() || !BatchSizeAllowed(host_.DigitCount())) return;
    const auto runs = ParseRunCount(count->currentText().toStdString());
    if (!runs || *runs < 1) return;
    SetRunning(true);
    try {
        last_score_ = 0.0;
        runner_->Run({sizeLabel->text().trimmed().toStdString(), host_.DigitCount(), *runs});
    } catch (const std::exception& error) {
        share::ShowError(this, std::string("\r  ") + error.what() + "  ");
    }
    SetRunning(false);
    FinishBatch();
}

void Tfbatch::brkClick()
{
    runner_->RequestBreak();
    brk->setEnabled(false);
}

void Tfbatch::SetRunning(bool running)
{
    count->setEnabled(!running);
    ok->setEnabled(!running);
    start->setVisible(!running);
    brk->setVisible(running);
    brk->setEnabled(true);
}

void Tfbatch::FinishBatch()
{
    if (!close_after_batch_) return;
    close_after_batch_ = false;
    QDialog::done(QDialog::Rejected);
}

void Tfbatch::done(int result)
{
    if (runner_->Running()) {
        close_after_batch_ = true;
        return;
    }
    QDialog::done(result);
}

void Tfbatch::RunEvaluated(const RunResult& result)
{
    if (!result.digit_file_produced) return;
    if (std::isfinite(result.score)) last_score_ = result.score;
    if (isVisible()) return;
    for (const auto& line : SingleRunEntry(result.lines)) AddLine(line);
}

void Tfbatch::AddLine(std::string_view line)
{
    log_.Append(std::string(line));
    Memo1->appendPlainText(Q(line));
}

void Tfbatch::ShowProgress(int position, int maximum)
{
    progress->setMaximum(maximum);
    progress->setValue(position);
}

std::string Tfbatch::StatusTimeNow()
{
    const std::string text = FormatStatusTime(LocalTime(std::chrono::system_clock::now()));
    host_.ShowStatusTime(text);
    return text;
}

void Tfbatch::Delay(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace korvex::batch
