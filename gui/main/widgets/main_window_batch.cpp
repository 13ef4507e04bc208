// Batch mode from the main window: the Batchmode entry, the evaluation's hooks,
// and this window as the batch window's host.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>

#include "korvex/batch/window/batch_window.h"
#include "korvex/window/main_window.h"

namespace korvex::window {

void MainWindow::onBatchMode()
{
    batch_window_->exec();
}

void MainWindow::RunEvaluated(const RunOutcome& outcome)
{
    batch_window_->RunEvaluated(outcome);
}

QSize MainWindow::mainClientSize() const
{
    return {width(), height() - menuBar()->height()};
}

bool MainWindow::topRuleVisible() const
{
    return !topRule->isHidden();
}

void MainWindow::showStatusTime(const std::string& text)
{
    timePanel->setText(QString::fromStdString(text));
}

}  // namespace korvex::window
