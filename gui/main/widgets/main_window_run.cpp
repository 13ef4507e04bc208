// The window as the run controller's front end: Calculate, Break and the report.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "korvex/share/qt_text.h"
#include "korvex/window/main_window.h"
#include "korvex/window/window_texts.h"

namespace korvex::window {
// Ignored unless the controller is idle, so a click cannot start a second Calculate inside a
// running one.
void MainWindow::onCalculate()
{
    if (controller_->Phase() != RunPhase::Idle) return;
    calculate(runRequest());
}

RunRequest MainWindow::runRequest() const
{
    RunRequest request;
    request.size = selectedSize();
    // The core count from the header probe is preferred. Zero means it is not known yet, so the
    // count from services is used instead.
    request.cores = core_count_ > 0 ? core_count_ : services_.processor_count;
    request.low_priority = priority_in_force_ == platform::Priority::Low;
    return request;
}

RunOutcome MainWindow::calculate(const RunRequest& request)
{
    // The outcome is kept for later use. A close requested during the run only set
    // close_after_run_, so the close is queued once the controller has returned.
    last_outcome_ = controller_->Calculate(request);
    repaint();
    if (close_after_run_) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return *last_outcome_;
}

void MainWindow::onBreak()
{
    controller_->RequestBreak();
}

void MainWindow::ShowReport(const RunReport& report)
{
    // A pane already drawn by ShowPane is not drawn again when the report repeats it. The copy is
    // then cleared so it applies to one report only.
    if (preloaded_pane_.empty() || report.pane != preloaded_pane_) showPane(report.pane);
    preloaded_pane_.clear();
    calculatedLabel->setText(Q(report.calculated));
    displayedLabel->setText(Q(report.displayed));
    checksumLabel->setText(Q(report.checksum));
    scoreLabel->setText(Q(report.score));
    warningLabel->setText(Q(report.warning));
    timePanel->setText(Q(report.status_time));
    progressBar->setValue(std::clamp(report.progress, 0, kProgressMaximum));
}

void MainWindow::ShowPane(const std::vector<std::string>& pane)
{
    showPane(pane);
    preloaded_pane_ = pane;
}

void MainWindow::showPane(const std::vector<std::string>& lines)
{
    const QFontMetrics metrics(reportPane->font());
    // The usable width subtracts both document margins and a vertical scroll bar's width, even
    // when no bar is shown, so row length does not change when one appears.
    const int usable = reportPane->viewport()->width() - 2 * static_cast<int>(reportPane->document()->documentMargin()) -
                       reportPane->verticalScrollBar()->sizeHint().width();
    // Each row holds the usable width divided by the width of '0'. For example, 300 px with a 6 px
    // '0' gives 50 characters. Both max calls keep the divisor and the result at one or more.
    const int row_chars = std::max(1, usable / std::max(1, metrics.horizontalAdvance(QLatin1Char('0'))));
    // Updates are switched off so replacing the whole text draws once rather than in steps.
    reportPane->setUpdatesEnabled(false);
    reportPane->setPlainText(QString::fromStdString(PaneText(lines, static_cast<std::size_t>(row_chars))));
    reportPane->setUpdatesEnabled(true);
}

void MainWindow::ShowProgress(int position)
{
    progressBar->setValue(std::clamp(position, 0, kProgressMaximum));
}

void MainWindow::SetControls(RunPhase phase, bool break_enabled)
{
    const bool idle = phase == RunPhase::Idle;
    calculateButton->setEnabled(idle);
    breakButton->setEnabled(break_enabled);
    sizeList->setEnabled(idle);
    setMenusEnabled(idle);
    // Only one override cursor is pushed per busy period. busy_cursor_ pairs it with the later
    // restore, and the destructor restores it if the window closes mid-run.
    if (!idle && !busy_cursor_) QApplication::setOverrideCursor(Qt::BusyCursor);
    if (idle && busy_cursor_) QApplication::restoreOverrideCursor();
    busy_cursor_ = !idle;
}

void MainWindow::WaitDispatching(std::chrono::milliseconds limit)
{
    // A Wake that came before this wait set the flag. Pending events are then handled and the call
    // returns at once, without blocking.
    if (woken_.exchange(false)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QEventLoop loop;
    // Otherwise a nested loop runs until the time limit, or until Wake's queued call quits it
    // through wait_loop_.
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    wait_loop_ = &loop;
    loop.exec();
    wait_loop_ = nullptr;
    // Clears the flag that Wake set while the loop was running, so the next wait blocks again.
    woken_.store(false);
}

void MainWindow::Wake()
{
    woken_.store(true);
    // The flag covers a Wake that arrives before a wait loop exists. The queued call, run on the
    // window's thread, ends a loop that is already running.
    QMetaObject::invokeMethod(
        this, [this] { if (wait_loop_) wait_loop_->quit(); }, Qt::QueuedConnection);
}

}  // namespace korvex::window
