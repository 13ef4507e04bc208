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

#include "korvex/window/main_window.h"
#include "korvex/window/window_texts.h"

namespace korvex::window {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void TMain::Button5Click()
{
    if (controller_->Phase() != RunPhase::Idle) return;
    RunRequest request;
    request.size = selectedSize();
    request.cores = core->text().toInt();
    if (request.cores <= 0) request.cores = services_.processor_count;
    last_outcome_ = controller_->Calculate(request);
    repaint();
    if (close_after_run_) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMain::Button6Click()
{
    controller_->RequestBreak();
}

void TMain::ShowReport(const RunReport& report)
{
    if (preloaded_pane_.empty() || report.pane != preloaded_pane_) showPane(report.pane);
    preloaded_pane_.clear();
    Label2->setText(Q(report.calculated));
    Label1->setText(Q(report.displayed));
    Label4->setText(Q(report.checksum));
    Label3->setText(Q(report.score));
    Label6->setText(Q(report.warning));
    StatusPanel[1]->setText(Q(report.status_time));
    ProgressBar1->setValue(std::clamp(report.progress, 0, kProgressMaximum));
}

void TMain::ShowPane(const std::vector<std::string>& pane)
{
    showPane(pane);
    preloaded_pane_ = pane;
}

void TMain::showPane(const std::vector<std::string>& lines)
{
    const QFontMetrics metrics(RichEdit1->font());
    const int usable = RichEdit1->viewport()->width() - 2 * static_cast<int>(RichEdit1->document()->documentMargin()) -
                       RichEdit1->verticalScrollBar()->sizeHint().width();
    const int row_chars = std::max(1, usable / std::max(1, metrics.horizontalAdvance(QLatin1Char('0'))));
    RichEdit1->setUpdatesEnabled(false);
    RichEdit1->setPlainText(QString::fromStdString(PaneText(lines, static_cast<std::size_t>(row_chars))));
    RichEdit1->setUpdatesEnabled(true);
}

void TMain::ShowProgress(int position)
{
    ProgressBar1->setValue(std::clamp(position, 0, kProgressMaximum));
}

void TMain::SetControls(RunPhase phase, bool break_enabled)
{
    const bool idle = phase == RunPhase::Idle;
    Button5->setEnabled(idle);
    Button6->setEnabled(break_enabled);
    PiSets->setEnabled(idle);
    SetMenuEnabled(idle);
    if (!idle && !busy_cursor_) QApplication::setOverrideCursor(Qt::BusyCursor);
    if (idle && busy_cursor_) QApplication::restoreOverrideCursor();
    busy_cursor_ = !idle;
}

void TMain::WaitDispatching(std::chrono::milliseconds limit)
{
    if (woken_.exchange(false)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    wait_loop_ = &loop;
    loop.exec();
    wait_loop_ = nullptr;
    woken_.store(false);
}

void TMain::Wake()
{
    woken_.store(true);
    QMetaObject::invokeMethod(
        this, [this] { if (wait_loop_) wait_loop_->quit(); }, Qt::QueuedConnection);
}

}  // namespace korvex::window
