// The main window: header with the machine description, the run panel, the report
// pane, score, progress and status bar; the front end of the run controller.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <memory>
#include <optional>
#include <string>

#include "korvex/batch/window/batch_host.h"
#include "korvex/run_controller.h"
#include "korvex/run_frontend.h"
#include "korvex/share/screenshot.h"
#include "korvex/window/stored_settings.h"
#include "korvex/window/window_place.h"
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
class QTimer;

namespace korvex::batch {
class BatchWindow;
}

namespace korvex::window {

class MainWindow : public QMainWindow, public RunFrontend, public batch::BatchHost {
    Q_OBJECT
public:
    explicit MainWindow(WindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up after construction: settings, processor-count check, showing the
    // window, priority, size, the first machine probe and the comparisons caption.
    void startUp();
    // True when the processor count is not supported; the program then ends.
    bool startupRefused() const { return startup_refused_; }

    // Where "... save to File" asks for its path (tests answer without a dialog).
    void setScreenshotPathChooser(share::SavePathChooser chooser) { choose_shot_path_ = std::move(chooser); }

    // The outcome of the last Calculate, if any.
    const std::optional<RunOutcome>& lastOutcome() const { return last_outcome_; }

    // The batch window, created hidden with this window.
    batch::BatchWindow& batchWindow() const { return *batch_window_; }

    // The processor count of the machine description, the cores a run uses.
    int coreCount() const { return core_count_; }
    // The digit count of the selected size.
    std::int64_t digitCount() const { return selectedSize().digits; }

    // BatchHost
    QWidget& mainWindow() override { return *this; }
    QSize mainClientSize() const override;
    bool topRuleVisible() const override;
    // The run Calculate starts now: the selected size, the cores of the machine
    // description and the priority in force.
    RunRequest runRequest() const override;
    // One run through this window's controller; the window shows it as it goes.
    RunOutcome calculate(const RunRequest& request) override;
    void showStatusTime(const std::string& text) override;

public slots:
    void onSizeChosen();
    void onReset();
    void onExit();
    void onPriorityLow();
    void onPriorityNormal();
    void onPriorityHigh();
    void resetReport();
    void onCalculate();
    void onBreak();
    void onBatchMode();
    void onShotToClipboard();
    void onShotToFile();
    void onFaq();
    void onFeedback();
    void onComparisons();
    void onAbout();
    // A quit signal: as the close box, whatever is open. A run or batch under way
    // is broken and cleaned up, open boxes are closed, then this window closes.
    void closeOnQuitSignal();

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
    // Header
    QFrame* topRule = nullptr;
    QLabel* cpuLabel = nullptr;
    QLabel* memoryLabel = nullptr;
    QLabel* osLabel = nullptr;
    QLabel* priorityLabel = nullptr;
    // Run panel
    QComboBox* sizeList = nullptr;
    QPushButton* calculateButton = nullptr;
    QPushButton* breakButton = nullptr;
    QLabel* calculatedLabel = nullptr;
    QLabel* displayedLabel = nullptr;
    QLabel* checksumLabel = nullptr;
    // Report, score, progress, status
    QPlainTextEdit* reportPane = nullptr;
    QLabel* scoreLabel = nullptr;
    QLabel* warningLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    // Status bar
    QLabel* versionPanel = nullptr;
    QLabel* timePanel = nullptr;
    QLabel* hostPanel = nullptr;
    QLabel* noticePanel = nullptr;
    // Menu
    QMenu* fileMenu = nullptr;
    QMenu* optionsMenu = nullptr;
    QMenu* screenshotMenu = nullptr;
    QMenu* comparisonsMenu = nullptr;
    QMenu* helpMenu = nullptr;
    QAction* resetAct = nullptr;
    QAction* exitAct = nullptr;
    QAction* priorityLowAct = nullptr;
    QAction* priorityNormalAct = nullptr;
    QAction* priorityHighAct = nullptr;
    QAction* batchModeAct = nullptr;
    QAction* shotToClipboardAct = nullptr;
    QAction* shotToFileAct = nullptr;
    QAction* submitOnlineAct = nullptr;
    QAction* comparisonsAct = nullptr;
    QAction* faqAct = nullptr;
    QAction* feedbackAct = nullptr;
    QAction* aboutAct = nullptr;

    void nameChildren();
    void createActions();
    void createMenus();
    void createHeader(QWidget* parent);
    void createRunPanel(QWidget* parent);
    void createReportArea(QWidget* central);
    void createStatusBar();
    void readSettings();
    PlaceRect titleBarToCalculate() const;
    void writeSettings();
    // `told`: a refusal is said in a box (a menu choice; not the stored setting).
    void applyPriority(platform::Priority wanted, bool told);
    void checkPriorityItem(platform::Priority priority);
    void setMenusEnabled(bool enabled);
    void fitOuterSize();
    void showPane(const std::vector<std::string>& lines);
    std::vector<std::string> preloaded_pane_;  // shown by ShowPane, until the next ShowReport
    bool hasScoreLine();
    QImage photograph(QMessageBox::StandardButton nothing_button);
    std::string webHost() const;
    DigitSize selectedSize() const;

    WindowServices services_;
    std::unique_ptr<RunController> controller_;
    std::unique_ptr<batch::BatchWindow> batch_window_;  // destroyed first: before its host, while this window exists
    StoredSettings settings_;
    std::optional<RunOutcome> last_outcome_;
    std::size_t size_index_ = kDefaultSizeIndex;  // of the size list's current entry
    int core_count_ = 0;     // from the machine description; 0 until it is known or refused
    std::string core_text_;  // as the header shows it ("2", or the error mark)
    platform::Priority priority_in_force_ = platform::Priority::Normal;
    share::SavePathChooser choose_shot_path_ = share::AskScreenshotPath;
    QActionGroup* priority_group_ = nullptr;
    QEventLoop* wait_loop_ = nullptr;
    QTimer* quit_timer_ = nullptr;  // repeats the close until it is accepted
    QMargins applied_frame_;
    std::atomic<bool> woken_{false};
    bool busy_cursor_ = false;
    bool close_after_run_ = false;  // a close arrived while a run or the probe was busy
    bool probing_ = false;
    bool startup_refused_ = false;
};

}  // namespace korvex::window
