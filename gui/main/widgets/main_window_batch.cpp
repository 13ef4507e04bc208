// Batch mode from the main window: the Batchmode entry, the evaluation's hooks,
// and what the batch window reads of this window.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>

#include "korvex/batch/window/batch_window.h"
#include "korvex/window/main_batch_host.h"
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

QWidget& MainBatchHost::mainWindow()
{
    return main_;
}

QSize MainBatchHost::mainClientSize() const
{
    return {main_.width(), main_.height() - main_.menuBar()->height()};
}

bool MainBatchHost::topRuleVisible() const
{
    return !main_.topRule->isHidden();
}

RunRequest MainBatchHost::runRequest() const
{
    return main_.runRequest();
}

RunOutcome MainBatchHost::calculate(const RunRequest& request)
{
    return main_.calculate(request);
}

void MainBatchHost::showStatusTime(const std::string& text)
{
    main_.statusPanels[1]->setText(QString::fromStdString(text));
}

}  // namespace korvex::window
