// The main window as the batch window sees it.
#pragma once

#include "korvex/batch/window/batch_host.h"

namespace korvex::window {

class TMain;

class MainBatchHost final : public batch::BatchHost {
public:
    explicit MainBatchHost(TMain& main) : main_(main) {}

    QWidget& MainWindow() override;
    QSize MainClientSize() const override;
    bool TopRuleVisible() const override;
    std::string SizeText() const override;
    std::int64_t DigitCount() const override;
    batch::RunResult RunOnce() override;
    void ShowStatusTime(const std::string& text) override;

private:
    TMain& main_;
};

}  // namespace korvex::window
