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

void TMain::bachClick()
{
    fbatch_->exec();
}

void TMain::RunEvaluated(const RunOutcome& outcome)
{
    // The outcome carries no report yet; the result lines are the controller's.
    const RunReport& report = controller_->Report();
    RunOutcome evaluated = outcome;
    evaluated.report.score = report.score;
    evaluated.report.calculated = report.calculated;
    evaluated.report.checksum = report.checksum;
    evaluated.report.warning = report.warning;
    fbatch_->RunEvaluated(batch::FromControllerOutcome(evaluated));
}

QWidget& MainBatchHost::MainWindow()
{
    return main_;
}

QSize MainBatchHost::MainClientSize() const
{
    return {main_.width(), main_.height() - main_.menuBar()->height()};
}

bool MainBatchHost::TopRuleVisible() const
{
    return !main_.Bevel1->isHidden();
}

std::string MainBatchHost::SizeText() const
{
    return main_.PiSets->currentText().trimmed().toStdString();
}

std::int64_t MainBatchHost::DigitCount() const
{
    return main_.pilen->text().toLongLong();
}

batch::RunResult MainBatchHost::RunOnce()
{
    main_.Button5Click();
    const auto& outcome = main_.LastOutcome();
    return outcome ? batch::FromControllerOutcome(*outcome) : batch::RunResult{};
}

void MainBatchHost::ShowStatusTime(const std::string& text)
{
    main_.StatusPanel[1]->setText(QString::fromStdString(text));
}

}  // namespace korvex::window
