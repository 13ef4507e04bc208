// Batch mode from the main window: the Batchmode entry, the evaluation's hooks,
// and what the batch window reads of this window.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>

#include "korvex/batch/controller_result.h"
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
    // The outcome carries no report yet; the result lines are the controller's.
    const RunReport& report = controller_->Report();
    RunOutcome evaluated = outcome;
    evaluated.report.score = report.score;
    evaluated.report.calculated = report.calculated;
    evaluated.report.checksum = report.checksum;
    evaluated.report.warning = report.warning;
    batch_window_->RunEvaluated(batch::FromControllerOutcome(evaluated));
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

std::string MainBatchHost::sizeText() const
{
    return std::string(main_.selectedSize().label);
}

std::int64_t MainBatchHost::digitCount() const
{
    return main_.selectedSize().digits;
}

batch::RunResult MainBatchHost::runOnce()
{
    main_.onCalculate();
    const auto& outcome = main_.lastOutcome();
    return outcome ? batch::FromControllerOutcome(*outcome) : batch::RunResult{};
}

void MainBatchHost::showStatusTime(const std::string& text)
{
    main_.statusPanels[1]->setText(QString::fromStdString(text));
}

}  // namespace korvex::window
