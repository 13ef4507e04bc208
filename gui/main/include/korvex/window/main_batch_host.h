// The main window as the batch window sees it.
#pragma once

#include "korvex/batch/window/batch_host.h"

namespace korvex::window {

class MainWindow;

// Lets the batch window reach a MainWindow through the BatchHost interface.
class MainBatchHost final : public batch::BatchHost {
public:
    explicit MainBatchHost(MainWindow& main) : main_(main) {}

    QWidget& mainWindow() override;
    QSize mainClientSize() const override;
    bool topRuleVisible() const override;
    RunRequest runRequest() const override;
    RunOutcome calculate(const RunRequest& request) override;
    void showStatusTime(const std::string& text) override;

private:
    // Only a reference is held, so the MainWindow must outlive this host.
    MainWindow& main_;
};

}  // namespace korvex::window
