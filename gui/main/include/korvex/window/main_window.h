// The main window: header with the machine description, the run panel, the report
// pane, score, progress and status bar; the front end of the run controller.
#pragma once

#include <QMainWindow>
#include <memory>
#include <optional>
#include <string>

#include "korvex/run_controller.h"
#include "korvex/run_frontend.h"
#include "korvex/share/screenshot.h"
#include "korvex/window/stored_settings.h"
#include "korvex/window/window_services.h"

class QAction;
class QActionGroup;
class QComboBox;
class QEventLoop;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace korvex::batch {
class Tfbatch;
}

namespace korvex::window {

class MainBatchHost;

class TMain : public QMainWindow, public RunFrontend {
    Q_OBJECT
public:
    explicit TMain(WindowServices services, QWidget* parent = nullptr);
    ~TMain() override;

    // Start-up after construction: settings, processor-count check, showing the
    // window, priority, size, the first machine probe and the comparisons caption.
    void FormCreate();
    // True when the processor count is not supported; the program then ends.
    bool StartupRefused() const { return startup_refused_; }

    // Where "... save to File" asks for its path (tests answer without a dialog).
    void SetScreenshotPathChooser(share::SavePathChooser chooser) { choose_shot_path_ = std::move(chooser); }

    // The outcome of the last Calculate, if any.
    const std::optional<RunOutcome>& LastOutcome() const { return last_outcome_; }

    // The batch window, created hidden with this window.
    batch::Tfbatch& fbatch() const { return *fbatch_; }

    // Header
    QFrame* Bevel1 = nullptr;
    QLabel* cpu = nullptr;
    QLabel* memory = nullptr;
    QLabel* os = nullptr;
    QLabel* pir = nullptr;
    QLabel* core = nullptr;
    // Run panel
    QComboBox* PiSets = nullptr;
    QPushButton* Button5 = nullptr;  // Calculate
    QPushButton* Button6 = nullptr;  // Break
    QLabel* Label2 = nullptr;        // calculation time
    QLabel* Label1 = nullptr;        // display time
    QLabel* Label4 = nullptr;        // checksum
    QLineEdit* pilen = nullptr;      // digit count of the selected size
    // Report, score, progress, status
    QPlainTextEdit* RichEdit1 = nullptr;
    QLabel* Label3 = nullptr;        // score
    QLabel* Label6 = nullptr;        // timing warning
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* StatusPanel[4] = {};
    // Menu
    QMenu* FileMenu = nullptr;
    QMenu* OptionsMenu = nullptr;
    QMenu* ScreenshotMenu = nullptr;
    QMenu* ComparsionsMenu = nullptr;
    QMenu* HelpMenu = nullptr;
    QAction* Reset1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* PriorityLOW1 = nullptr;
    QAction* PriorityNORMAL1 = nullptr;
    QAction* PriorityHIGH1 = nullptr;
    QAction* bach = nullptr;
    QAction* ScreentoClipboard1 = nullptr;
    QAction* File2 = nullptr;
    QAction* SubmitOnline1 = nullptr;
    QAction* withonlineTandorresults1 = nullptr;
    QAction* FAQ1 = nullptr;
    QAction* Feedback1 = nullptr;
    QAction* About1 = nullptr;

public slots:
    void PiSetsChange();
    void Reset1Click();
    void Exit1Click();
    void PriorityLOW1Click();
    void PriorityNORMAL1Click();
    void PriorityHIGH1Click();
    void Button1Click();  // report reset
    void Button5Click();  // Calculate
    void Button6Click();  // Break
    void bachClick();     // Options > Batchmode
    void ScreentoClipboard1Click();
    void File2Click();
    void FAQ1Click();
    void Feedback1Click();
    void withonlineTandorresults1Click();
    void About1Click();

public:
    // RunFrontend
    void ShowReport(const RunReport& report) override;
    void ShowPane(const std::vector<std::string>& pane) override;
    void ShowProgress(int position) override;
    void SetControls(RunPhase phase, bool break_enabled) override;
    void WaitDispatching(std::chrono::milliseconds limit) override;
    void Wake() override;
    void RefreshHeader() override;
    void RunEvaluated(const RunOutcome& outcome) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createHeader(QWidget* parent);
    void createRunPanel(QWidget* parent);
    void createReportArea(QWidget* central);
    void createStatusBar();
    void readSettings();
    void writeSettings();
    void applyPriority(platform::Priority wanted);
    void SetMenuEnabled(bool enabled);
    void fitOuterSize();
    void showPane(const std::vector<std::string>& lines);
    std::vector<std::string> preloaded_pane_;  // shown by ShowPane, until the next ShowReport
    bool hasScoreLine();
    std::string webHost() const;
    DigitSize selectedSize() const;

    WindowServices services_;
    std::unique_ptr<RunController> controller_;
    std::unique_ptr<MainBatchHost> batch_host_;
    std::unique_ptr<batch::Tfbatch> fbatch_;  // destroyed first: before its host, while this window exists
    StoredSettings settings_;
    std::optional<RunOutcome> last_outcome_;
    platform::Priority priority_in_force_ = platform::Priority::Normal;
    share::SavePathChooser choose_shot_path_ = share::AskScreenshotPath;
    QActionGroup* priority_group_ = nullptr;
    QEventLoop* wait_loop_ = nullptr;
    QMargins applied_frame_;
    std::atomic<bool> woken_{false};
    bool busy_cursor_ = false;
    bool close_after_run_ = false;  // a close arrived while a run or the probe was busy
    bool probing_ = false;
    bool startup_refused_ = false;
};

}  // namespace korvex::window
