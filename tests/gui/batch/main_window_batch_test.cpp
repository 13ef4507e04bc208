// Batch mode through the real main window and the real engine at 128K.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <functional>

#include "korvex/batch/window/batch_window.h"
#include "qt_test_support.h"
#include "window_fixture.h"
#include "gui_children.h"

namespace korvex::window {
namespace {

using korvex::testing::Child;

using Lines = std::vector<std::string>;

// The 47-tilde rule that opens and closes each framed block in the batch log, for a batch and for
// a single run.
const std::string kTildes(47, '~');

// Builds a rule of 37 U+00AF macrons. Each one takes two bytes in UTF-8, so the string is 74 bytes
// long but shows 37 characters.
std::string Macrons()
{
    std::string rule;
    for (int i = 0; i < 37; ++i) rule += "\u00AF";
    return rule;
}

// Converts the pattern from UTF-8 and searches the text for a match anywhere. The patterns here
// bring their own ^ and $, so they must match the whole line.
bool Matches(const std::string& text, const char* pattern)
{
    return QRegularExpression(QString::fromUtf8(pattern)).match(QString::fromStdString(text)).hasMatch();
}

// The prefix is the run number in a batch, or S for a single run, and is pasted in without
// escaping. After it come a score with one decimal, a time of five fields (two, two, two, three
// and three digits) and OK followed by ! or ?.
std::string RunLinePattern(const std::string& prefix)
{
    return "^\\[" + prefix + "\\] - \\[128K score: \\d+\\.\\d K/sec\\.\\] - \\[\\d\\d:\\d\\d:\\d\\d:\\d{3}:\\d{3}\\] - \\[OK[!?]\\]$";
}

// Opens the batch window through Options > Batchmode, runs `inside` while it
// shows, then closes it.
void WithBatchWindowOpen(MainWindow& main, const std::function<void(batch::BatchWindow&)>& inside)
{
    // Queued with a zero delay, so it runs from the event loop of the modal window that trigger()
    // opens below.
    QTimer::singleShot(0, &main, [&main, inside] {
        inside(main.batchWindow());
        // Closing the window ends its modal loop. This is what lets the trigger() call below
        // return.
        main.batchWindow().close();
    });
    Child<QAction>(main, "batchModeAct")->trigger();
}

// An empty fixture over WindowTest, so the batch tests form their own group and BatchSizes can
// derive from it.
class BatchThroughMainWindow : public WindowTest {};

// Sets the index and then calls onSizeChosen() itself, as the test does not count on the combo box
// reaching the handler. The cases below use index 0 for 128K, 8 for 32M, 9 for 64M and 11 for
// 256M.
void Select(MainWindow& main, int size_index)
{
    Child<QComboBox>(main, "sizeList")->setCurrentIndex(size_index);
    main.onSizeChosen();
}

// The batch window exists from start-up as a hidden child with an empty log. Batchmode shows it
// modally with the current size, 1M at the default index.
TEST_F(BatchThroughMainWindow, BatchWindowIsCreatedHiddenAndBatchmodeOpensItModally)
{
    auto w = Start(Services());
    EXPECT_FALSE(w->batchWindow().isVisible());
    EXPECT_TRUE(w->batchWindow().Log().Empty());
    EXPECT_EQ(w->batchWindow().parentWidget(), w.get());

    bool modal = false;
    QString size;
    QPoint place;
    WithBatchWindowOpen(*w, [&](batch::BatchWindow& b) {
        modal = QApplication::activeModalWidget() == &b;
        size = Child<QLabel>(b, "sizeLabel")->text();
        place = b.pos();
    });
    EXPECT_TRUE(modal);
    EXPECT_EQ(size, QStringLiteral("1M"));
    // The client height leaves out the menu bar. 184 and 95 are the halves of a 369 by 191 window,
    // as in the placement test, and the +2 and +40 are added to the main window's frame corner.
    const QSize client(w->width(), w->height() - w->menuBar()->height());
    EXPECT_EQ(place, w->frameGeometry().topLeft() + QPoint(client.width() / 2 - 184 + 2, client.height() / 2 - 95 + 40));
    EXPECT_FALSE(w->batchWindow().isVisible());
}

// A list index, the label the batch window shows for it, and whether Start is enabled there.
struct SizeCase {
    int index;
    const char* label;
    bool startable;
};

class BatchSizes : public BatchThroughMainWindow, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BatchSizes, StartOnlyUpTo32M)
{
    auto w = Start(Services());
    Select(*w, GetParam().index);
    // Starts from the opposite of the expected value, so a callback that never ran fails the
    // check.
    bool start_enabled = !GetParam().startable;
    QString label;
    WithBatchWindowOpen(*w, [&](batch::BatchWindow& b) {
        start_enabled = Child<QPushButton>(b, "startButton")->isEnabled();
        label = Child<QLabel>(b, "sizeLabel")->text();
    });
    EXPECT_EQ(start_enabled, GetParam().startable);
    EXPECT_EQ(label, QString::fromLatin1(GetParam().label));
}

// 32M is the largest size that can start a batch. The name generator uses each case's label as its
// test name.
INSTANTIATE_TEST_SUITE_P(Sizes, BatchSizes,
                         ::testing::Values(SizeCase{0, "128K", true}, SizeCase{8, "32M", true},
                                           SizeCase{9, "64M", false}, SizeCase{11, "256M", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The callback closes the window right after the click, so the full log below shows that the click
// returns only once all three runs are done.
TEST_F(BatchThroughMainWindow, ThreeRunBatchAt128KLogsRunsSummaryAndStop)
{
    auto w = Start(Services());
    Select(*w, 0);
    WithBatchWindowOpen(*w, [](batch::BatchWindow& b) { Child<QPushButton>(b, "startButton")->click(); });

    const Lines log = w->batchWindow().Log().Lines();
    // At least 11 lines: tildes, START, three runs, underscores, average, deviations, macrons,
    // STOP and tildes. Any lines between the deviations and the macrons go unchecked.
    ASSERT_GE(log.size(), 11u);
    EXPECT_EQ(log[0], kTildes);
    EXPECT_TRUE(Matches(log[1], "^###### \\[START 128K batch: \\d{1,2}/\\d{1,2}/\\d{4} - \\d\\d:\\d\\d:\\d\\d\\] ######$"))
        << log[1];
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(Matches(log[static_cast<std::size_t>(i + 1)], RunLinePattern(std::to_string(i)).c_str()))
            << log[static_cast<std::size_t>(i + 1)];
    EXPECT_EQ(log[5], std::string(37, '_'));
    EXPECT_TRUE(Matches(log[6], "^Average 128K score: \\d+\\.\\d K/sec\\.$")) << log[6];
    EXPECT_TRUE(Matches(log[7], "^Deviations from average: -\\d+\\.\\d% / \\+\\d+\\.\\d%$")) << log[7];
    EXPECT_EQ(log[log.size() - 3], Macrons());
    // The STOP stamp repeats the text of status panel 1.
    EXPECT_EQ(log[log.size() - 2], "###### [STOP  128K batch: " + Child<QLabel>(*w, "statusPanel1")->text().toStdString() + "] ######");
    EXPECT_EQ(log.back(), kTildes);

    ASSERT_TRUE(w->lastOutcome() && w->lastOutcome()->score);
    // The batch window keeps the score of the main window's last run.
    EXPECT_DOUBLE_EQ(w->batchWindow().lastScore(), *w->lastOutcome()->score);
    // The progress bar counts finished runs: 3 of 3.
    EXPECT_EQ(Child<QProgressBar>(w->batchWindow(), "progressBar")->value(), 3);
    EXPECT_FALSE(w->batchWindow().isVisible());
}

TEST_F(BatchThroughMainWindow, BreakInTheFirstRunLogsOneRunAndTheBreakSummary)
{
    auto w = Start(Services());
    Select(*w, 0);
    WithBatchWindowOpen(*w, [](batch::BatchWindow& b) {
        // Queued 150 ms ahead, so it fires from the event loop while the first run is still going.
        // The Start click below returns only when the batch stops.
        QTimer::singleShot(150, &b, [&b] { Child<QPushButton>(b, "breakButton")->click(); });
        Child<QPushButton>(b, "startButton")->click();
    });

    const Lines log = w->batchWindow().Log().Lines();
    // Eight lines: tildes, START, one run, underscores, the BREAK average, macrons, STOP and
    // tildes. There is no deviations line after a break.
    ASSERT_EQ(log.size(), 8u) << ::testing::PrintToString(log);
    EXPECT_TRUE(Matches(log[2], RunLinePattern("1").c_str())) << log[2];
    EXPECT_EQ(log[3], std::string(37, '_'));
    EXPECT_EQ(log[4], "Average 128K score: *BREAK* K/sec.");
    EXPECT_EQ(log[5], Macrons());
    EXPECT_EQ(log[7], kTildes);
    // The bar is back at 0 after the break, even though one run line was logged.
    EXPECT_EQ(Child<QProgressBar>(w->batchWindow(), "progressBar")->value(), 0);
}

TEST_F(BatchThroughMainWindow, SingleRunsWithTheBatchWindowClosedAreFramedLogEntries)
{
    auto w = Start(Services());
    Select(*w, 0);
    // With the batch window closed, each single run appends a block of three lines: its S run line
    // between two tilde rules.
    w->onCalculate();
    Lines log = w->batchWindow().Log().Lines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], kTildes);
    EXPECT_TRUE(Matches(log[1], RunLinePattern("S").c_str())) << log[1];
    EXPECT_EQ(log[2], kTildes);
    ASSERT_TRUE(w->lastOutcome() && w->lastOutcome()->score);
    EXPECT_DOUBLE_EQ(w->batchWindow().lastScore(), *w->lastOutcome()->score);

    w->onCalculate();
    log = w->batchWindow().Log().Lines();
    // The second run appends its own three-line frame after the first one.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[3], kTildes);
    EXPECT_TRUE(Matches(log[4], RunLinePattern("S").c_str())) << log[4];
}

}  // namespace
}  // namespace korvex::window

// InitGoogleTest takes the gtest flags out of argv. RunWidgetTests then gets the remaining
// arguments and a callback that runs all the tests.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return korvex::testing::RunWidgetTests(argc, argv, [] { return RUN_ALL_TESTS(); });
}
