// A batch window over a fake main window, and the fixed lines of the log.
#pragma once

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <memory>
#include <string>
#include <vector>

#include "fake_batch_host.h"
#include "korvex/batch/window/batch_window.h"
#include "gui_children.h"

namespace korvex::batch::testing {

using korvex::testing::Child;

using Lines = std::vector<std::string>;

// Each log frame line is 47 tildes; kLowLines, 37 underscores, opens the summary block.
inline const std::string kTildes(47, '~');
inline const std::string kLowLines(37, '_');
// Builds the rule that closes the summary block: 37 copies of U+00AF, held as UTF-8 in the
// std::string.
inline std::string Macrons()
{
    std::string rule;
    for (int i = 0; i < 37; ++i) rule += "\u00AF";
    return rule;
}

// Each test gets a fresh FakeHost and a BatchWindow parented to the host's plain main widget.
class BatchWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.main.move(100, 80);
        host.main.resize(395, 440);
        // Three valid runs with finish times one second apart, so a three-run batch's STOP line
        // takes the third run's time.
        host.results = {ValidRun(1234.5, 829'512, "11/12/2026 - 23:10:02"),
                        ValidRun(1240.1, 825'731, "11/12/2026 - 23:10:03"),
                        ValidRun(1229.6, 832'760, "11/12/2026 - 23:10:04")};
        batch = std::make_unique<BatchWindow>(host, &host.main);
        // Stands in for the main window's evaluation hook: every host calculate passes its outcome
        // to RunEvaluated before returning.
        host.evaluated = [this](const RunOutcome& r) { batch->RunEvaluated(r); };
    }

    // Start is clicked on the showing window.
    void StartBatch()
    {
        batch->show();
        batch->onStart();
    }

    Lines Pane() const
    {
        Lines lines;
        const QString text = Child<QPlainTextEdit>(*batch, "logPane")->toPlainText();
        // Without this guard, splitting an empty text would give one empty line instead of none.
        if (text.isEmpty()) return lines;
        for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
        return lines;
    }

    FakeHost host;
    std::unique_ptr<BatchWindow> batch;
};

}  // namespace korvex::batch::testing
