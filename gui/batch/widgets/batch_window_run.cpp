// Showing the batch window, running a batch, and the evaluation's hooks.
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <exception>

#include "korvex/report_text.h"
#include "korvex/share/qt_text.h"
#include "korvex/batch/window/batch_window.h"
#include "korvex/batch/window/placement.h"
#include "korvex/share/message_box.h"

namespace korvex::batch {
BatchHooks BatchWindow::runnerHooks()
{
    BatchHooks hooks;
    hooks.run_one = [this](int) { return host_.runOnce(); };
    hooks.wait = [this](std::chrono::milliseconds duration) { delay(duration); };
    hooks.append_line = [this](std::string_view line) { addLine(line); };
    hooks.now_text = [this] { return statusTimeNow(); };
    hooks.progress = [this](int position, int maximum) { ShowProgress(position, maximum); };
    return hooks;
}

void BatchWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    refreshFromMainWindow();
}

// Escape is not a way out of this window (a dialog would otherwise reject on it).
void BatchWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void BatchWindow::setVisible(bool visible)
{
    // Before the first showing the frame is unknown; a move now is taken as the
    // frame's position, while a move from showEvent would place the client area.
    if (visible && !isVisible()) placeOverMainWindow();
    QDialog::setVisible(visible);
}

void BatchWindow::placeOverMainWindow()
{
    const QPoint outer = host_.mainWindow().frameGeometry().topLeft();
    const QSize client = host_.mainClientSize();
    const ScreenPoint place = BatchWindowPlace({outer.x(), outer.y(), client.width(), client.height()},
                                               kBatchClientWidth, kBatchClientHeight);
    move(place.left, place.top);
}

void BatchWindow::refreshFromMainWindow()
{
    sizeLabel->setText(Q(host_.sizeText()));
    topRule->setVisible(host_.topRuleVisible());
    placeOverMainWindow();
    const bool allowed = BatchSizeAllowed(host_.digitCount());
    sizeLabel->setEnabled(allowed);
    startButton->setEnabled(allowed);
}

void BatchWindow::onStart()
{
    if (runner_->Running() || !BatchSizeAllowed(host_.digitCount())) return;
    const auto runs = ParseRunCount(runCountList->currentText().toStdString());
    if (!runs || *runs < 1) return;
    setRunning(true);
    try {
        last_score_ = 0.0;
        runner_->Run({host_.sizeText(), host_.digitCount(), *runs});
    } catch (const std::exception& error) {
        share::ShowError(this, std::string("\r  ") + error.what() + "  ");
    }
    setRunning(false);
    finishBatch();
}

void BatchWindow::onBreak()
{
    runner_->RequestBreak();
    breakButton->setEnabled(false);
}

void BatchWindow::setRunning(bool running)
{
    runCountList->setEnabled(!running);
    okButton->setEnabled(!running);
    startButton->setVisible(!running);
    breakButton->setVisible(running);
    breakButton->setEnabled(true);
}

void BatchWindow::finishBatch()
{
    if (!close_after_batch_) return;
    close_after_batch_ = false;
    QDialog::done(QDialog::Rejected);
}

void BatchWindow::done(int result)
{
    if (runner_->Running()) {
        close_after_batch_ = true;
        return;
    }
    QDialog::done(result);
}

void BatchWindow::RunEvaluated(const korvex::RunOutcome& outcome)
{
    if (outcome.verdict == korvex::Verdict::NoResult) return;
    if (outcome.score && std::isfinite(*outcome.score)) last_score_ = *outcome.score;
    if (isVisible()) return;
    for (const auto& line : SingleRunEntry(outcome, host_.sizeText())) addLine(line);
}

void BatchWindow::addLine(std::string_view line)
{
    log_.Append(std::string(line));
    logPane->appendPlainText(Q(line));
}

void BatchWindow::ShowProgress(int position, int maximum)
{
    progressBar->setMaximum(maximum);
    progressBar->setValue(position);
}

std::string BatchWindow::statusTimeNow()
{
    const std::string text = korvex::StatusTimeNow();
    host_.showStatusTime(text);
    return text;
}

void BatchWindow::delay(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace korvex::batch
