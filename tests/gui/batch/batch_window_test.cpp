/*
 * Drives the batch window through the fixture's FakeHost, whose calculate call stands in for one
 * main-window run: it records the request, calls during_run with the run number, then passes the
 * scripted outcome to the window's RunEvaluated hook before returning it. Most tests therefore
 * look at the window from inside during_run, mid-batch, and again after StartBatch returns, when
 * every run has already ended. The checks cover the built controls and menus, placement over the
 * main window, the digit-size limit, the exact log text, Break, deferred closing, Escape, Clear
 * all and the single-run hook.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <cmath>
#include <memory>

#include "batch_window_fixture.h"
#include "korvex/batch/window/batch_window.h"
#include "qt_test_support.h"
#include "gui_children.h"

namespace korvex::batch {
namespace {

using korvex::testing::Child;

using namespace korvex::batch::testing;

// An outcome with only the status time set and every other field left at its default, used where a
// run produces no result.
RunOutcome NoResultRun()
{
    RunOutcome r;
    r.report.status_time = "11/12/2026 - 23:11:00";
    return r;
}

// Collects a menu's entry captions in order so a whole menu can be compared in one assertion.
QStringList Captions(const QMenu* menu)
{
    QStringList captions;
    for (const QAction* a : menu->actions()) captions << a->text();
    return captions;
}

// The window starts hidden and with an empty log, and the other checks follow from the built
// layout.
TEST_F(BatchWindowTest, CreatedHiddenAndEmptyWithTheDesignedControls)
{
    EXPECT_FALSE(batch->isVisible());
    EXPECT_EQ(batch->windowTitle(), QStringLiteral(" Batchmode"));
    EXPECT_TRUE(batch->windowFlags() & Qt::Tool);
    EXPECT_EQ(batch->width(), 369);
    // The height is checked without the menu bar, whose size hint depends on the platform style.
    EXPECT_EQ(batch->height() - Child<QMenuBar>(*batch, "menus")->sizeHint().height(), 191);

    const QPlainTextEdit* pane = Child<QPlainTextEdit>(*batch, "logPane");
    EXPECT_TRUE(pane->toPlainText().isEmpty());
    EXPECT_TRUE(pane->isReadOnly());
    EXPECT_EQ(pane->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(pane->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(pane->document()->defaultTextOption().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(pane->font().bold());
    EXPECT_EQ(pane->font().pixelSize(), 9);
    EXPECT_EQ(pane->palette().color(QPalette::Base), QColor(255, 255, 223));

    EXPECT_EQ(Child<QPushButton>(*batch, "okButton")->text(), QStringLiteral("OK"));
    EXPECT_EQ(Child<QPushButton>(*batch, "startButton")->text(), QStringLiteral("Start"));
    EXPECT_EQ(Child<QPushButton>(*batch, "breakButton")->text(), QStringLiteral("Break"));
    EXPECT_TRUE(Child<QPushButton>(*batch, "breakButton")->isHidden());
    // Break shares Start's geometry because the two buttons swap in the same place while a batch
    // runs.
    EXPECT_EQ(Child<QPushButton>(*batch, "breakButton")->geometry(), Child<QPushButton>(*batch, "startButton")->geometry());
    EXPECT_TRUE(Child<QLabel>(*batch, "sizeLabel")->font().bold());
    ASSERT_EQ(Child<QComboBox>(*batch, "runCountList")->count(), 3);
    EXPECT_EQ(Child<QComboBox>(*batch, "runCountList")->itemText(0), QStringLiteral(" x3"));
    EXPECT_EQ(Child<QComboBox>(*batch, "runCountList")->itemText(1), QStringLiteral(" x5"));
    EXPECT_EQ(Child<QComboBox>(*batch, "runCountList")->itemText(2), QStringLiteral(" x8"));
    EXPECT_EQ(Child<QComboBox>(*batch, "runCountList")->currentIndex(), 0);
    EXPECT_EQ(Child<QProgressBar>(*batch, "progressBar")->value(), 0);

    QStringList top;
    for (const QAction* a : Child<QMenuBar>(*batch, "menus")->actions()) top << a->text();
    EXPECT_EQ(top, (QStringList{"File", "Options", "Screenshot"}));
    EXPECT_EQ(Captions(Child<QMenu>(*batch, "fileMenu")), (QStringList{"Save", "Exit"}));
    EXPECT_EQ(Captions(Child<QMenu>(*batch, "optionsMenu")), (QStringList{"Clear all", "Copy all"}));
    EXPECT_EQ(Captions(Child<QMenu>(*batch, "screenshotMenu")), (QStringList{"... save to Clipboard", "... save to File"}));
}

// The window type must be exactly Tool, with a close box and no minimize or maximize boxes; equal
// minimum and maximum sizes mean it cannot be resized.
TEST_F(BatchWindowTest, TitleBarHasOnlyTheCloseBoxAndTheSizeIsFixed)
{
    const Qt::WindowFlags flags = batch->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(batch->minimumSize(), batch->maximumSize());
}

// Each show centres the window over the main window's client area and copies the host's size label
// and top-rule state.
TEST_F(BatchWindowTest, ShowingPlacesItOverTheMiddleOfTheMainWindowAndCopiesItsState)
{
    host.main.show();
    batch->show();
    // With the main window at (100,80) and a client of 395x400: x = 100 + 395/2 - 369/2 + 2 = 100
    // + 197 - 184 + 2 = 115, and y = 80 + 400/2 - 95 + 40 = 225, using integer halves of the batch
    // window.
    EXPECT_EQ(batch->pos(), QPoint(115, 225));
    EXPECT_EQ(Child<QLabel>(*batch, "sizeLabel")->text(), QStringLiteral("1M"));
    EXPECT_FALSE(Child<QFrame>(*batch, "topRule")->isHidden());
    // Hiding first ensures the second show runs the placement again with the changed host values.
    batch->hide();

    host.main.move(20, 30);
    host.client = QSize(401, 333);
    host.top_rule = false;
    host.size = "512K";
    batch->show();
    // Same formula with the new origin and a 401x333 client: 401/2 = 200 and 333/2 = 166.
    EXPECT_EQ(batch->pos(), QPoint(20 + 200 - 184 + 2, 30 + 166 - 95 + 40));
    EXPECT_EQ(Child<QLabel>(*batch, "sizeLabel")->text(), QStringLiteral("512K"));
    EXPECT_TRUE(Child<QFrame>(*batch, "topRule")->isHidden());
}

// One digit count and whether a batch may start at that size.
struct LimitCase {
    std::int64_t digits;
    bool startable;
};

class BatchSizeLimit : public BatchWindowTest, public ::testing::WithParamInterface<LimitCase> {};

// StartBatch clicks Start by calling onStart directly, so it also checks that a disabled Start
// does nothing: the host then gets zero calculate calls.
TEST_P(BatchSizeLimit, StartAndSizeLabelAreEnabledOnlyUpTo34MillionDigits)
{
    host.digits = GetParam().digits;
    batch->show();
    EXPECT_EQ(Child<QPushButton>(*batch, "startButton")->isEnabled(), GetParam().startable);
    EXPECT_EQ(Child<QLabel>(*batch, "sizeLabel")->isEnabled(), GetParam().startable);
    StartBatch();
    EXPECT_EQ(host.runs, GetParam().startable ? 3 : 0);
}

// The cases straddle the bound: 34,000,000 digits is still allowed and 34,000,001 is not. Each
// case is named after its digit count.
INSTANTIATE_TEST_SUITE_P(Sizes, BatchSizeLimit,
                         ::testing::Values(LimitCase{131071, true}, LimitCase{33554431, true},
                                           LimitCase{34000000, true}, LimitCase{34000001, false},
                                           LimitCase{67108863, false}, LimitCase{268435455, false}),
                         [](const auto& info) { return std::to_string(info.param.digits); });

// A full three-run batch at the default index, which is the x3 entry.
TEST_F(BatchWindowTest, ThreeRunsWriteTheDesignedLog)
{
    StartBatch();

    // The START time comes from the one showStatusTime call made when the batch begins; only its
    // shape is checked because it is the current time.
    ASSERT_EQ(host.status_times.size(), 1u);
    const std::string& start_time = host.status_times.front();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}/\\d{1,2}/\\d{4} - \\d\\d:\\d\\d:\\d\\d$"))
                    .match(QString::fromStdString(start_time))
                    .hasMatch())
        << start_time;
    // The average is (1234.5 + 1240.1 + 1229.6) / 3 = 1234.733, shown as 1234.7. The deviations
    // are 1229.6 / 1234.733 - 1 = -0.42% and 1240.1 / 1234.733 - 1 = +0.43%, shown with one
    // decimal. 829,512 us becomes 00:00:00:829:512.
    const Lines expected{kTildes,
                         "###### [START 1M batch: " + start_time + "] ######",
                         "[1] - [1M score: 1234.5 K/sec.] - [00:00:00:829:512] - [OK!]",
                         "[2] - [1M score: 1240.1 K/sec.] - [00:00:00:825:731] - [OK!]",
                         "[3] - [1M score: 1229.6 K/sec.] - [00:00:00:832:760] - [OK!]",
                         kLowLines,
                         "Average 1M score: 1234.7 K/sec.",
                         "Deviations from average: -0.4% / +0.4%",
                         "(Accurate 1M result)",
                         Macrons(),
                         "###### [STOP  1M batch: 11/12/2026 - 23:10:04] ######",
                         kTildes};
    EXPECT_EQ(batch->Log().Lines(), expected);
    // The pane must show exactly the lines the log holds.
    EXPECT_EQ(Pane(), expected);
    EXPECT_EQ(Child<QProgressBar>(*batch, "progressBar")->maximum(), 3);
    EXPECT_EQ(Child<QProgressBar>(*batch, "progressBar")->value(), 3);
    // The last score is the last run's score, not the average.
    EXPECT_DOUBLE_EQ(batch->lastScore(), 1229.6);
    EXPECT_FALSE(batch->batchRunning());
}

// The state is sampled inside run 2, while the batch is running, and compared with the state after
// the batch ends.
TEST_F(BatchWindowTest, WhileRunningOnlyBreakAndTheMenusAreOffered)
{
    bool count_enabled = true, ok_enabled = true, start_visible = true;
    bool break_visible = false, break_enabled = false, menus_enabled = false, running = false;
    host.during_run = [&](int run) {
        if (run != 2) return;
        count_enabled = Child<QComboBox>(*batch, "runCountList")->isEnabled();
        ok_enabled = Child<QPushButton>(*batch, "okButton")->isEnabled();
        // isVisibleTo is used instead of isVisible because the batch window itself is not shown in
        // this test.
        start_visible = Child<QPushButton>(*batch, "startButton")->isVisibleTo(batch.get());
        break_visible = Child<QPushButton>(*batch, "breakButton")->isVisibleTo(batch.get());
        break_enabled = Child<QPushButton>(*batch, "breakButton")->isEnabled();
        menus_enabled = Child<QAction>(*batch, "saveAct")->isEnabled() && Child<QAction>(*batch, "clearAllAct")->isEnabled() &&
                        Child<QAction>(*batch, "copyAllAct")->isEnabled() && Child<QAction>(*batch, "shotToFileAct")->isEnabled() &&
                        Child<QAction>(*batch, "shotToClipboardAct")->isEnabled() && Child<QAction>(*batch, "exitAct")->isEnabled();
        running = batch->batchRunning();
    };
    StartBatch();
    EXPECT_FALSE(count_enabled);
    EXPECT_FALSE(ok_enabled);
    EXPECT_FALSE(start_visible);
    EXPECT_TRUE(break_visible);
    EXPECT_TRUE(break_enabled);
    EXPECT_TRUE(menus_enabled);
    EXPECT_TRUE(running);

    EXPECT_TRUE(Child<QComboBox>(*batch, "runCountList")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(*batch, "okButton")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(*batch, "startButton")->isHidden());
    EXPECT_TRUE(Child<QPushButton>(*batch, "breakButton")->isHidden());
}

// The run in which Break is clicked, and how many run lines the log should then hold.
struct BreakCase {
    int break_in_run;
    int run_lines;
};

class BatchBreak : public BatchWindowTest, public ::testing::WithParamInterface<BreakCase> {};

// Break lets the current run finish, adds no later runs and writes a summary marked *BREAK* in
// place of the average.
TEST_P(BatchBreak, EndsAfterTheCurrentRunWithTheBreakSummary)
{
    bool break_enabled_after_click = true;
    host.during_run = [&](int run) {
        if (run != GetParam().break_in_run) return;
        Child<QPushButton>(*batch, "breakButton")->click();
        // Break is disabled at once, so a second click in the same run has no effect.
        break_enabled_after_click = Child<QPushButton>(*batch, "breakButton")->isEnabled();
    };
    StartBatch();

    EXPECT_FALSE(break_enabled_after_click);
    EXPECT_EQ(host.runs, GetParam().run_lines);
    Lines expected{kTildes, "###### [START 1M batch: " + host.status_times.front() + "] ######"};
    const Lines runs{"[1] - [1M score: 1234.5 K/sec.] - [00:00:00:829:512] - [OK!]",
                     "[2] - [1M score: 1240.1 K/sec.] - [00:00:00:825:731] - [OK!]",
                     "[3] - [1M score: 1229.6 K/sec.] - [00:00:00:832:760] - [OK!]"};
    expected.insert(expected.end(), runs.begin(), runs.begin() + GetParam().run_lines);
    // The STOP time is the finish time of the last run that ran: results[0] for run 1 and
    // results[2] for run 3.
    const std::string stop_time = GetParam().run_lines == 1 ? "23:10:02" : "23:10:04";
    for (const std::string& line : {kLowLines, std::string("Average 1M score: *BREAK* K/sec."), Macrons(),
                                    "###### [STOP  1M batch: 11/12/2026 - " + stop_time + "] ######", kTildes})
        expected.push_back(line);
    EXPECT_EQ(Pane(), expected);
    // After a Break the progress bar is reset to 0, unlike a completed batch, which leaves it
    // full.
    EXPECT_EQ(Child<QProgressBar>(*batch, "progressBar")->value(), 0);
    EXPECT_TRUE(Child<QPushButton>(*batch, "breakButton")->isHidden());
    EXPECT_TRUE(Child<QPushButton>(*batch, "breakButton")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(*batch, "startButton")->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Runs, BatchBreak, ::testing::Values(BreakCase{1, 1}, BreakCase{3, 3}),
                         [](const auto& info) { return "run" + std::to_string(info.param.break_in_run); });

// Index 1 is the x5 entry; two more results are added so each run has its own.
TEST_F(BatchWindowTest, EveryRunIsTheMainWindowsRunAndNoneKeepsDigits)
{
    Child<QComboBox>(*batch, "runCountList")->setCurrentIndex(1);
    host.results.push_back(ValidRun(1231.0, 830'000));
    host.results.push_back(ValidRun(1232.0, 830'100));
    StartBatch();
    // Each run is a host calculate call with the host's size and cores, and never asks to keep the
    // digits.
    ASSERT_EQ(host.requests.size(), 5u);
    for (const RunRequest& request : host.requests) {
        EXPECT_EQ(request.size.label, "1M");
        EXPECT_EQ(request.size.digits, 1048575);
        EXPECT_EQ(request.cores, 4);
        EXPECT_FALSE(request.keep_digits);
    }
}

// Index 2 is the x8 entry. FakeHost reuses its three results in turn, so eight runs need no more
// scripting.
TEST_F(BatchWindowTest, EightRunsFillAProgressBarOfEight)
{
    Child<QComboBox>(*batch, "runCountList")->setCurrentIndex(2);
    int maximum_seen = 0;
    // The maximum is read mid-batch because it has to be set before the runs begin.
    host.during_run = [&](int) { maximum_seen = Child<QProgressBar>(*batch, "progressBar")->maximum(); };
    StartBatch();
    EXPECT_EQ(host.runs, 8);
    EXPECT_EQ(maximum_seen, 8);
    EXPECT_EQ(Child<QProgressBar>(*batch, "progressBar")->value(), 8);
    const Lines pane = Pane();
    ASSERT_GE(pane.size(), 10u);
    for (int i = 1; i <= 8; ++i) {
        std::string start = "[";
        start += std::to_string(i);
        start += "] - [1M score: ";
        // Run line i sits at index i + 1, after the opening tildes and the START line.
        EXPECT_EQ(pane[static_cast<std::size_t>(i + 1)].rfind(start, 0), 0u) << pane[static_cast<std::size_t>(i + 1)];
    }
}

// A named way of asking the window to close, applied while a batch is running.
struct CloseCase {
    const char* name;
    std::function<void(BatchWindow&)> request;
};

class BatchClose : public BatchWindowTest, public ::testing::WithParamInterface<CloseCase> {};

// A close asked for during a batch is held until the batch ends and then hides the window once the
// log is complete.
TEST_P(BatchClose, TakesEffectWhenTheBatchHasEnded)
{
    batch->show();
    bool visible_after_request = false;
    host.during_run = [&](int run) {
        if (run != 1) return;
        GetParam().request(*batch);
        // Processing events ensures the close is not just waiting in the event queue before
        // visibility is checked.
        QCoreApplication::processEvents();
        visible_after_request = batch->isVisible();
    };
    StartBatch();
    EXPECT_TRUE(visible_after_request);
    EXPECT_EQ(host.runs, 3);
    EXPECT_FALSE(batch->isVisible());
    EXPECT_EQ(Pane().back(), kTildes);

    // A second show must stay up, which shows the held close fired only once.
    batch->show();  // the deferred close is used up
    QCoreApplication::processEvents();
    EXPECT_TRUE(batch->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Requests, BatchClose,
                         ::testing::Values(CloseCase{"CloseBox", [](BatchWindow& b) { b.close(); }},
                                           CloseCase{"Exit", [](BatchWindow& b) { Child<QAction>(b, "exitAct")->trigger(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sends the key press straight to the window, so no platform focus or input is needed.
void PressEscape(QWidget& target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
}

// Escape is ignored both while idle and during a batch, so unlike the close box it leaves no
// pending close behind.
TEST_F(BatchWindowTest, EscapeNeitherClosesNorSchedulesAClose)
{
    batch->show();
    PressEscape(*batch);
    EXPECT_TRUE(batch->isVisible());

    host.during_run = [&](int run) {
        if (run == 1) PressEscape(*batch);
    };
    StartBatch();
    EXPECT_EQ(host.runs, 3);
    EXPECT_TRUE(batch->isVisible());
}

// The first pass, with a null action, clicks OK; the second triggers Exit. Both only hide the
// window, so the log shown before closing is still there.
TEST_F(BatchWindowTest, OkAndExitCloseTheWindowAndTheLogStays)
{
    batch->RunEvaluated(host.results[0]);
    const Lines before = Pane();
    for (QAction* exit : {static_cast<QAction*>(nullptr), Child<QAction>(*batch, "exitAct")}) {
        batch->show();
        if (exit) exit->trigger();
        else Child<QPushButton>(*batch, "okButton")->click();
        EXPECT_FALSE(batch->isVisible());
        EXPECT_EQ(Pane(), before);
    }
}

// Clear all in run 2 acts before run 2's result is evaluated, because during_run fires first, so
// the surviving log starts with run 2's line.
TEST_F(BatchWindowTest, ClearAllDuringABatchEmptiesThePaneAndTheBatchGoesOn)
{
    bool empty_after_clear = false;
    int progress_after_clear = -1;
    host.during_run = [&](int run) {
        if (run != 2) return;
        Child<QAction>(*batch, "clearAllAct")->trigger();
        empty_after_clear = Child<QPlainTextEdit>(*batch, "logPane")->toPlainText().isEmpty() && batch->Log().Empty();
        progress_after_clear = Child<QProgressBar>(*batch, "progressBar")->value();
    };
    StartBatch();
    EXPECT_TRUE(empty_after_clear);
    // Clear all also resets the progress bar, yet the batch still ends at 3.
    EXPECT_EQ(progress_after_clear, 0);
    const Lines pane = Pane();
    ASSERT_FALSE(pane.empty());
    EXPECT_EQ(pane.front(), "[2] - [1M score: 1240.1 K/sec.] - [00:00:00:825:731] - [OK!]");
    EXPECT_EQ(pane.back(), kTildes);
    EXPECT_EQ(pane, batch->Log().Lines());
    EXPECT_EQ(Child<QProgressBar>(*batch, "progressBar")->value(), 3);
}

// While the window is hidden, each evaluated run is logged as an [S] line framed by tildes. A
// doubtful timing turns [OK!] into [OK?].
TEST_F(BatchWindowTest, SingleRunsWhileHiddenAreFramedEntries)
{
    batch->RunEvaluated(host.results[0]);
    RunOutcome doubtful = host.results[1];
    doubtful.timing_doubtful = true;
    batch->RunEvaluated(doubtful);
    const Lines expected{kTildes, "[S] - [1M score: 1234.5 K/sec.] - [00:00:00:829:512] - [OK!]", kTildes,
                         kTildes, "[S] - [1M score: 1240.1 K/sec.] - [00:00:00:825:731] - [OK?]", kTildes};
    EXPECT_EQ(Pane(), expected);
    EXPECT_EQ(batch->Log().Lines(), expected);
    EXPECT_DOUBLE_EQ(batch->lastScore(), 1240.1);
}

// While the window is showing and no batch runs, the hook records the score but writes nothing to
// the log.
TEST_F(BatchWindowTest, WhileShowingTheHookOnlyKeepsTheScore)
{
    batch->show();
    batch->RunEvaluated(host.results[2]);
    EXPECT_TRUE(Pane().empty());
    EXPECT_DOUBLE_EQ(batch->lastScore(), 1229.6);
}

// An outcome with no result adds no entry and keeps the previous score: the log still holds the
// three lines of the first entry.
TEST_F(BatchWindowTest, ARunWithoutDigitFileLeavesScoreAndLogAlone)
{
    batch->RunEvaluated(host.results[0]);
    batch->RunEvaluated(NoResultRun());
    EXPECT_EQ(Pane().size(), 3u);
    EXPECT_DOUBLE_EQ(batch->lastScore(), 1234.5);
}

// The three lines of the earlier single-run entry come first, so the batch's first run line is at
// index 5. Every run gets NoResultRun, so the score set before the batch is cleared to 0 and no
// accuracy line is written.
TEST_F(BatchWindowTest, LastScoreStartsEachBatchAtZero)
{
    batch->RunEvaluated(host.results[0]);
    host.results = {NoResultRun()};
    StartBatch();
    EXPECT_EQ(batch->lastScore(), 0.0);
    const Lines pane = Pane();
    ASSERT_GE(pane.size(), 9u);
    EXPECT_EQ(pane[5].rfind("[1] - [1M score: (none) ", 0), 0u) << pane[5];
    EXPECT_TRUE(pane[5].ends_with(" - [*ERROR*]")) << pane[5];
    EXPECT_EQ(std::count(pane.begin(), pane.end(), "(Accurate 1M result)"), 0);
}

}  // namespace
}  // namespace korvex::batch
