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
void BatchWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Refreshed on every showing, as the main window's selected size may have changed while
    // hidden.
    refreshFromMainWindow();
}

// Escape is not a way out of this window (a dialog would otherwise reject on it).
void BatchWindow::keyPressEvent(QKeyEvent* event)
{
    // Swallowed, so QDialog never rejects on Escape.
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
    // The outer frame's corner plus the client size, as BatchWindowPlace expects.
    const QPoint outer = host_.mainWindow().frameGeometry().topLeft();
    const QSize client = host_.mainClientSize();
    const ScreenPoint place = BatchWindowPlace({outer.x(), outer.y(), client.width(), client.height()},
                                               kBatchClientWidth, kBatchClientHeight);
    move(place.left, place.top);
}

void BatchWindow::refreshFromMainWindow()
{
    const DigitSize size = host_.runRequest().size;
    sizeLabel->setText(Q(size.label));
    topRule->setVisible(host_.topRuleVisible());
    placeOverMainWindow();
    // Start is enabled only for sizes a batch allows; onStart checks again.
    const bool allowed = BatchSizeAllowed(size.digits);
    sizeLabel->setEnabled(allowed);
    startButton->setEnabled(allowed);
}

void BatchWindow::onStart()
{
    const korvex::RunRequest run = host_.runRequest();
    // Ignores a second Start during a batch and sizes not allowed.
    if (session_->Running() || !BatchSizeAllowed(run.size.digits)) return;
    setRunning(true);
    // Session->Run blocks until the batch ends; delay's nested event loops keep Break and close
    // working meanwhile.
    try {
        last_score_ = 0.0;
        session_->Run({run, run_count_});
    } catch (const std::exception& error) {
        share::ShowError(this, std::string("\r  ") + error.what() + "  ");
    }
    // Reached whether Run returned or threw, so the buttons are always restored before any
    // deferred close.
    setRunning(false);
    finishBatch();
}

void BatchWindow::onBreak()
{
    session_->RequestStop();
    breakButton->setEnabled(false);
}

void BatchWindow::setRunning(bool running)
{
    runCountList->setEnabled(!running);
    okButton->setEnabled(!running);
    startButton->setVisible(!running);
    breakButton->setVisible(running);
    // Re-enabled on every switch, because onBreak disables it.
    breakButton->setEnabled(true);
}

void BatchWindow::finishBatch()
{
    if (!close_after_batch_) return;
    close_after_batch_ = false;
    // The base done is called directly; by now Running is false, so the override's deferral no
    // longer applies.
    QDialog::done(QDialog::Rejected);
}

void BatchWindow::done(int result)
{
    // A close during a batch only sets the flag; finishBatch performs it after Run returns.
    if (session_->Running()) {
        close_after_batch_ = true;
        return;
    }
    QDialog::done(result);
}

void BatchWindow::RunEvaluated(const korvex::RunOutcome& outcome)
{
    // Runs without a result leave the score and the log unchanged.
    if (outcome.verdict == korvex::Verdict::NoResult) return;
    if (outcome.score && std::isfinite(*outcome.score)) last_score_ = *outcome.score;
    // Only while hidden does this add the single-run entry itself.
    if (isVisible()) return;
    for (const auto& line : SingleRunEntry(outcome, host_.runRequest().size.label)) addLine(line);
}

void BatchWindow::addLine(std::string_view line)
{
    // Keeps the stored log and the pane line for line in step.
    log_.Append(std::string(line));
    logPane->appendPlainText(Q(line));
}

bool BatchWindow::ShowLine(std::string_view line)
{
    addLine(line);
    return true;
}

void BatchWindow::Pause(std::chrono::milliseconds duration)
{
    delay(duration);
}

void BatchWindow::ShowProgress(int position, int maximum)
{
    progressBar->setMaximum(maximum);
    progressBar->setValue(position);
}

void BatchWindow::ShowStatusTime(const std::string& text)
{
    host_.showStatusTime(text);
}

// Waits in a nested event loop, so painting, Break and close requests are handled during the wait.
void BatchWindow::delay(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace korvex::batch
