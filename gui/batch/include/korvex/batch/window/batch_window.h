// The batch window: repeats the main window's run 3, 5 or 8 times, logs each
// run and the batch's summary, and saves, copies, clears and photographs the log.
#pragma once

#include <QDialog>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "korvex/batch/batch_log.h"
#include "korvex/batch/batch_runner.h"
#include "korvex/batch/window/batch_host.h"
#include "korvex/batch/window/log_dialog.h"
#include "korvex/share/screenshot.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace korvex::batch {

class Tfbatch : public QDialog {
    Q_OBJECT
public:
    Tfbatch(BatchHost& host, QWidget* parent = nullptr);
    ~Tfbatch() override;

    // The evaluation's hooks, after every run that produced a digit file: keeps
    // the score and, while this window is not showing, logs the single-run entry.
    void RunEvaluated(const RunResult& result);

    // The unrounded score of the last run that produced a digit file.
    double LastScore() const { return last_score_; }
    bool BatchRunning() const { return runner_->Running(); }
    const BatchLog& Log() const { return log_; }

    // Writes the log to `path`; a failure shows the error box. True when written.
    bool SaveLog(const QString& path);

    // Where Save and "... save to File" ask for their paths (tests answer without a dialog).
    void SetLogPathChooser(LogPathChooser chooser) { choose_log_path_ = std::move(chooser); }
    void SetScreenshotPathChooser(share::SavePathChooser chooser) { choose_shot_path_ = std::move(chooser); }

    QPlainTextEdit* Memo1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* start = nullptr;
    QPushButton* brk = nullptr;
    QLabel* sizeLabel = nullptr;
    QComboBox* count = nullptr;
    QProgressBar* progress = nullptr;
    QMenuBar* menu = nullptr;
    QMenu* FileMenu = nullptr;
    QMenu* OptionsMenu = nullptr;
    QMenu* ScreenshotMenu = nullptr;
    QAction* Save2 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Clearall1 = nullptr;
    QAction* Copyall1 = nullptr;
    QAction* ScreentoClipboard1 = nullptr;
    QAction* File2 = nullptr;

public slots:
    void FormShow();
    void startClick();
    void brkClick();
    void okClick();
    void Exit1Click();
    void Save2Click();
    void Clearall1Click();
    void Copyall1Click();
    void ScreentoClipboard1Click();
    void File2Click();

public:
    // A close while a batch runs takes effect when the batch has ended.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createLogPane();
    void createButtonBar(QWidget* bar);
    BatchHooks runnerHooks();

    void AddLine(std::string_view line);
    void ShowProgress(int position, int maximum);
    std::string StatusTimeNow();
    void SetRunning(bool running);
    void FinishBatch();
    bool refuseOnEmptyLog(LogCommand command);
    QImage photograph();
    void Delay(std::chrono::milliseconds duration);

    BatchHost& host_;
    BatchLog log_;
    std::unique_ptr<BatchRunner> runner_;
    double last_score_ = 0.0;
    bool close_after_batch_ = false;
    LogPathChooser choose_log_path_ = AskLogPath;
    share::SavePathChooser choose_shot_path_ = share::AskScreenshotPath;
};

}  // namespace korvex::batch
