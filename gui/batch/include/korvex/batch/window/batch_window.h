// The batch window: repeats the main window's run 3, 5 or 8 times, logs each
// run and the batch's summary, and saves, copies, clears and photographs the log.
#pragma once

#include <QDialog>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "korvex/batch/batch_log.h"
#include "korvex/batch/batch_session.h"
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

// The window shows what the batch session hands it (SessionFrontend) and passes
// Start and Break on; the batch itself is the session's.
class BatchWindow : public QDialog, private SessionFrontend {
    Q_OBJECT
public:
    BatchWindow(BatchHost& host, QWidget* parent = nullptr);
    ~BatchWindow() override;

    // The evaluation's hooks, after every run that produced a digit file: keeps
    // the score and, while this window is not showing, logs the single-run entry.
    void RunEvaluated(const korvex::RunOutcome& outcome);

    // The unrounded score of the last run that produced a digit file.
    double lastScore() const { return last_score_; }
    bool batchRunning() const { return session_->Running(); }
    const BatchLog& Log() const { return log_; }

    // Writes the log to `path`; a failure shows the error box. True when written.
    bool saveLog(const QString& path);

    // Where Save and "... save to File" ask for their paths (tests answer without a dialog).
    void setLogPathChooser(LogPathChooser chooser) { choose_log_path_ = std::move(chooser); }
    void setScreenshotPathChooser(share::SavePathChooser chooser) { choose_shot_path_ = std::move(chooser); }

public slots:
    void refreshFromMainWindow();
    void onStart();
    void onBreak();
    void onOk();
    void onExit();
    void onSave();
    void onClearAll();
    void onCopyAll();
    void onShotToClipboard();
    void onShotToFile();

public:
    // A close while a batch runs takes effect when the batch has ended.
    void done(int result) override;
    // Places the window before it is shown, so that its frame, not its client
    // area, lands where the placement rule puts it.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPlainTextEdit* logPane = nullptr;
    QFrame* topRule = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* breakButton = nullptr;
    QLabel* sizeLabel = nullptr;
    QComboBox* runCountList = nullptr;
    QProgressBar* progressBar = nullptr;
    QMenuBar* menus = nullptr;
    QMenu* fileMenu = nullptr;
    QMenu* optionsMenu = nullptr;
    QMenu* screenshotMenu = nullptr;
    QAction* saveAct = nullptr;
    QAction* exitAct = nullptr;
    QAction* clearAllAct = nullptr;
    QAction* copyAllAct = nullptr;
    QAction* shotToClipboardAct = nullptr;
    QAction* shotToFileAct = nullptr;

    void nameChildren();
    void createActions();
    void createMenus();
    void createLogPane();
    void createButtonBar(QWidget* bar);

    // SessionFrontend
    bool ShowLine(std::string_view line) override;
    void Pause(std::chrono::milliseconds duration) override;
    void ShowProgress(int position, int maximum) override;
    void ShowStatusTime(const std::string& text) override;

    void placeOverMainWindow();
    void addLine(std::string_view line);
    void setRunning(bool running);
    void finishBatch();
    bool refuseOnEmptyLog(LogCommand command);
    QImage photograph();
    void delay(std::chrono::milliseconds duration);

    BatchHost& host_;
    BatchLog log_;
    std::unique_ptr<BatchSession> session_;
    int run_count_ = kBatchRunCounts[0];  // of the run count list's current entry
    double last_score_ = 0.0;
    bool close_after_batch_ = false;
    LogPathChooser choose_log_path_ = AskLogPath;
    share::SavePathChooser choose_shot_path_ = share::AskScreenshotPath;
};

}  // namespace korvex::batch
