/*
 * Drives the real main window, built from the WindowTest fixture's Services() fakes, and reads the
 * results back through named child widgets, menu actions and the settings file. Start() gives a
 * started window. Tests then trigger actions, or call slots such as onSizeChosen() and
 * onCalculate() directly, and check labels, the report pane, the progress bar and the override
 * cursor. ModalAnswerer records the modal boxes that appear: how many, their text, their buttons
 * and their icon. The fixture counters probes_, os_compositions_ and priorities_set_ record what
 * the window asked of the platform, while refuse_raise_ and during_probe_ steer it. A test writes
 * SettingsFile() before Start() to set up a case, and reads it after close() to check what was
 * saved.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>
#include <iterator>

#include "jpeg_probe.h"
#include "korvex/product_info.h"
#include "korvex/share/about_box.h"
#include "korvex/share/desktop_conventions.h"
#include "korvex/window/quit_signals.h"
#include "gui_children.h"
#include "qt_test_support.h"
#include "window_fixture.h"

namespace korvex::window {
namespace {

using korvex::testing::Child;

using korvex::testing::ModalAnswerer;

// Star rows shown while there is no result: 33 in each time line and 20 in the checksum line.
const QString k33Stars(33, QLatin1Char('*'));
const QString k20Stars(20, QLatin1Char('*'));

// Returns the captions of a menu in order, leaving out separators and hidden actions, so a hidden
// entry makes no difference to the expected list.
QStringList MenuCaptions(const QMenu* menu)
{
    QStringList captions;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible()) captions << a->text();
    return captions;
}

// With 4 cores, start-up probes the machine once and composes the OS line once. It chooses 1M
// (index 3), which gives 1048575 digits: one less than 1048576. The result labels start as stars
// and (none).
TEST_F(WindowTest, StartUpFillsHeaderSizesStatusAndMenus)
{
    auto w = Start(Services(4));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Korvex² - PreView - Multi"));
    EXPECT_EQ(Child<QLabel>(*w, "cpuLabel")->text(), QStringLiteral("Test CPU (4 cores) , 3000 MHz"));
    EXPECT_EQ(Child<QLabel>(*w, "osLabel")->text(), QStringLiteral("Test OS system"));
    EXPECT_EQ(QString::number(w->coreCount()), QStringLiteral("4"));
    EXPECT_EQ(Child<QLabel>(*w, "priorityLabel")->text(), QStringLiteral("Normal"));
    EXPECT_EQ(probes_, 1);
    EXPECT_EQ(os_compositions_, 1);

    // The size list has 12 entries, from 128K at index 0 to 256M at index 11.
    EXPECT_EQ(Child<QComboBox>(*w, "sizeList")->count(), 12);
    // Size captions are padded: leading blanks and one trailing blank.
    EXPECT_EQ(Child<QComboBox>(*w, "sizeList")->itemText(3), QStringLiteral("       1M "));
    EXPECT_EQ(Child<QComboBox>(*w, "sizeList")->currentIndex(), 3);
    EXPECT_EQ(QString::number(w->digitCount()), QStringLiteral("1048575"));

    EXPECT_EQ(Child<QLabel>(*w, "scoreLabel")->text(), QStringLiteral(" Reached 1M score : (none)"));
    EXPECT_EQ(Child<QLabel>(*w, "calculatedLabel")->text(), k33Stars);
    EXPECT_EQ(Child<QLabel>(*w, "checksumLabel")->text(), k20Stars);
    EXPECT_EQ(Child<QPlainTextEdit>(*w, "reportPane")->toPlainText(), QStringLiteral("\n  Using 4 cores"));
    EXPECT_EQ(Child<QLabel>(*w, "statusPanel0")->text(), QStringLiteral("v1.55"));
    EXPECT_FALSE(Child<QLabel>(*w, "statusPanel1")->text().isEmpty());
    // The bar's maximum is 128 here, and the 128K run below also ends with the bar at 128.
    EXPECT_EQ(Child<QProgressBar>(*w, "progressBar")->maximum(), 128);
    EXPECT_TRUE(Child<QPushButton>(*w, "calculateButton")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(*w, "breakButton")->isEnabled());

    QStringList top;
    for (const QAction* a : w->menuBar()->actions()) top << a->text();
    EXPECT_EQ(top, (QStringList{"File", "Options", "Screenshot", "Comparsions", "Help"}));
    EXPECT_EQ(MenuCaptions(Child<QMenu>(*w, "fileMenu")), (QStringList{"Reset", "Exit"}));
    EXPECT_EQ(MenuCaptions(Child<QMenu>(*w, "optionsMenu")),
              (QStringList{"Priority LOW", "Priority NORMAL", "Priority HIGH", "Batchmode"}));
    EXPECT_TRUE(Child<QAction>(*w, "batchModeAct")->isEnabled());
    EXPECT_EQ(MenuCaptions(Child<QMenu>(*w, "screenshotMenu")), (QStringList{"... save to Clipboard", "... save to File"}));
    EXPECT_EQ(MenuCaptions(Child<QMenu>(*w, "comparisonsMenu")), QStringList{"... with online \"Tandor (4core)\" results"});
    EXPECT_EQ(MenuCaptions(Child<QMenu>(*w, "helpMenu")), (QStringList{"FAQ", "Feedback", "About"}));
    EXPECT_TRUE(Child<QAction>(*w, "priorityNormalAct")->isChecked());
}

// The size is fixed by making the minimum equal the maximum. CustomizeWindowHint lets the window
// choose its own title-bar buttons, so maximize can be left out.
TEST_F(WindowTest, TitleBarOffersMinimizeAndCloseButNeverMaximize)
{
    auto w = Start(Services(4));
    const Qt::WindowFlags flags = w->windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
}

// On a 32-bit system the list stops at 64M (11 entries), so a stored index 11 is out of range and
// the default index 3 is used. On a 64-bit system the same setting selects 256M, which is
// 268435455 digits.
TEST_F(WindowTest, The256MEntryOnlyOn64BitSystems)
{
    auto services = Services();
    services.is_64bit = false;
    std::ofstream(SettingsFile()) << "[Main]\nPiSetsItemIndex=11\n";
    auto w = Start(services);
    EXPECT_EQ(Child<QComboBox>(*w, "sizeList")->count(), 11);
    EXPECT_EQ(Child<QComboBox>(*w, "sizeList")->currentIndex(), 3);

    w.reset();
    // The file is written again so that the second window reads index 11, whatever the first
    // window left there.
    std::ofstream(SettingsFile()) << "[Main]\nPiSetsItemIndex=11\n";
    auto again = Start(Services());
    EXPECT_EQ(Child<QComboBox>(*again, "sizeList")->currentIndex(), 11);
    EXPECT_EQ(again->digitCount(), 268435455);
}

// Choosing 512K (index 2) gives 524287 digits, renames the score line and clears the pane back to
// its core line.
TEST_F(WindowTest, ChoosingASizeSetsTheDigitCountAndResetsThePane)
{
    auto w = Start(Services());
    Child<QPlainTextEdit>(*w, "reportPane")->setPlainText(QStringLiteral("old digits"));
    Child<QComboBox>(*w, "sizeList")->setCurrentIndex(2);
    w->onSizeChosen();
    EXPECT_EQ(QString::number(w->digitCount()), QStringLiteral("524287"));
    EXPECT_EQ(Child<QLabel>(*w, "scoreLabel")->text(), QStringLiteral(" Reached 512K score : (none)"));
    EXPECT_EQ(Child<QPlainTextEdit>(*w, "reportPane")->toPlainText(), QStringLiteral("\n  Using 2 cores"));
}

// Five processors are not among 2, 3, 4, 6, 8 and 12. Start-up shows one Abort box, leaves the
// core count at 0 and never probes the machine.
TEST_F(WindowTest, UnsupportedProcessorCountShowsAbortBoxAndRefusesToStart)
{
    ModalAnswerer boxes;
    auto w = Start(Services(5));
    EXPECT_TRUE(w->startupRefused());
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.lastText(),
              QStringLiteral("  Korvex² - PreView - Multi, \n  run only with 2,3,4,6,8 or 12-core CPU's \n  (v1.55)"));
    EXPECT_EQ(boxes.lastButtons(), QStringLiteral("Abort;"));
    EXPECT_EQ(w->coreCount(), 0);
    EXPECT_EQ(probes_, 0);
}

TEST_F(WindowTest, SixProcessorsStart)
{
    ModalAnswerer boxes;
    auto w = Start(Services(6));
    EXPECT_FALSE(w->startupRefused());
    EXPECT_EQ(boxes.count(), 0);
}

// priorities_set_ holds each process priority the window applied: Normal at start-up, High, then
// Normal for LOW and Normal for NORMAL.
TEST_F(WindowTest, PriorityItemsSetThePriorityAndThePirText)
{
    auto w = Start(Services());
    Child<QAction>(*w, "priorityHighAct")->trigger();
    EXPECT_EQ(Child<QLabel>(*w, "priorityLabel")->text(), QStringLiteral("High"));
    EXPECT_TRUE(Child<QAction>(*w, "priorityHighAct")->isChecked());
    EXPECT_FALSE(Child<QAction>(*w, "priorityNormalAct")->isChecked());
    Child<QAction>(*w, "priorityLowAct")->trigger();
    EXPECT_EQ(Child<QLabel>(*w, "priorityLabel")->text(), QStringLiteral("Low"));
    Child<QAction>(*w, "priorityNormalAct")->trigger();
    EXPECT_EQ(Child<QLabel>(*w, "priorityLabel")->text(), QStringLiteral("Normal"));
    // Start-up applies the stored (default) NORMAL item first; LOW leaves the
    // process at Normal and lowers only the run's threads.
    EXPECT_EQ(priorities_set_, (std::vector{platform::Priority::Normal, platform::Priority::High,
                                            platform::Priority::Normal, platform::Priority::Normal}));
}

// As an ordinary user, who may lower a priority but never raise one.
struct PriorityStep {
    // Returns the menu item this step triggers.
    QAction* (*item)(MainWindow&);
    const char* in_force;  // the checked item, the header, and the saved setting
    int boxes;             // refusals said so far
};

QAction* Low(MainWindow& w) { return Child<QAction>(w, "priorityLowAct"); }
QAction* Normal(MainWindow& w) { return Child<QAction>(w, "priorityNormalAct"); }
QAction* High(MainWindow& w) { return Child<QAction>(w, "priorityHighAct"); }

// refuse_raise_ makes every attempt to raise the process priority fail. HIGH is refused each time
// and leaves the priority in force unchanged, which raises the box count by one. LOW to NORMAL is
// accepted, because LOW leaves the process at Normal, so it is no raise.
TEST_F(WindowTest, WithoutPrivilegesMenuHeaderAndSettingShowThePriorityInForce)
{
    refuse_raise_ = true;
    const PriorityStep steps[] = {{Low, "Low", 0}, {Normal, "Normal", 0}, {High, "Normal", 1},
                                  {Low, "Low", 1}, {High, "Low", 2},      {Normal, "Normal", 2}};
    auto w = Start(Services());
    ModalAnswerer boxes;
    for (const auto& step : steps) {
        step.item(*w)->trigger();
        const QString expected = QString::fromLatin1(step.in_force);
        EXPECT_EQ(Child<QLabel>(*w, "priorityLabel")->text(), expected);
        QAction* checked = Child<QAction>(*w, "priorityLowAct")->isChecked()    ? Child<QAction>(*w, "priorityLowAct")
                         : Child<QAction>(*w, "priorityHighAct")->isChecked() ? Child<QAction>(*w, "priorityHighAct")
                                                         : Child<QAction>(*w, "priorityNormalAct");
        EXPECT_EQ(checked->text(), QStringLiteral("Priority ") + expected.toUpper());
        EXPECT_EQ(boxes.count(), step.boxes) << step.in_force;
        // close() must succeed because it writes the settings. show() then reopens the same
        // window, so each step's saved setting is checked.
        ASSERT_TRUE(w->close());
        std::ifstream saved(SettingsFile());
        const std::string text{std::istreambuf_iterator<char>(saved), {}};
        // The saved key is Priority, then the upper-case name, then 1Checked. For example,
        // PriorityLOW1Checked=TRUE after a LOW step.
        EXPECT_NE(text.find("Priority" + expected.toUpper().toStdString() + "1Checked=TRUE"), std::string::npos)
            << text;
        w->show();
    }
    // The refusal box names the item that was refused.
    EXPECT_TRUE(boxes.lastText().contains(QStringLiteral("Priority HIGH"))) << boxes.lastText().toStdString();
}

// A stored HIGH that cannot be applied at start-up gives no box. The window starts at Normal, with
// NORMAL checked.
TEST_F(WindowTest, AStoredHighThatIsRefusedStartsQuietlyAtTheOneInForce)
{
    {
        std::ofstream cfg(SettingsFile());
        cfg << "[Main]\nPriorityHIGH1Checked=TRUE\nPriorityNORMAL1Checked=FALSE\n";
    }
    refuse_raise_ = true;
    ModalAnswerer boxes;
    auto w = Start(Services());
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(Child<QLabel>(*w, "priorityLabel")->text(), QStringLiteral("Normal"));
    EXPECT_TRUE(Child<QAction>(*w, "priorityNormalAct")->isChecked());
}

// The size index, priority and position saved by close() are read by the next Start().
TEST_F(WindowTest, SettingsWrittenByOneStartAreReadByTheNext)
{
    {
        auto first = Start(Services());
        Child<QComboBox>(*first, "sizeList")->setCurrentIndex(2);
        first->onSizeChosen();
        Child<QAction>(*first, "priorityLowAct")->trigger();
        first->move(40, 50);
        EXPECT_TRUE(first->close());
    }
    // Cleared so that the check below sees only the second window's priority calls.
    priorities_set_.clear();
    auto second = Start(Services());
    EXPECT_EQ(Child<QComboBox>(*second, "sizeList")->currentIndex(), 2);
    EXPECT_EQ(QString::number(second->digitCount()), QStringLiteral("524287"));
    EXPECT_TRUE(Child<QAction>(*second, "priorityLowAct")->isChecked());
    EXPECT_EQ(Child<QLabel>(*second, "priorityLabel")->text(), QStringLiteral("Low"));
    // LOW only lowers the run's threads, so the second start-up sets the process to Normal only.
    EXPECT_EQ(priorities_set_, std::vector{platform::Priority::Normal});
    EXPECT_EQ(second->pos(), QPoint(40, 50));
}

TEST_F(WindowTest, GarbledSettingsStartWithTheDefaults)
{
    // The explicit length of 18 makes the leading NUL byte part of the file. Whatever the file
    // holds, a file that cannot be read as settings leads to the defaults.
    std::ofstream(SettingsFile(), std::ios::binary) << std::string("\x00\xff[Main\nLeft=x\x01\n==\n", 18);
    auto w = Start(Services());
    EXPECT_EQ(Child<QComboBox>(*w, "sizeList")->currentIndex(), 3);
    EXPECT_TRUE(Child<QAction>(*w, "priorityNormalAct")->isChecked());
    EXPECT_EQ(Child<QLabel>(*w, "priorityLabel")->text(), QStringLiteral("Normal"));
    EXPECT_EQ(priorities_set_, std::vector{platform::Priority::Normal});
}

// onSizeChosen() alone does not recompose the OS line. Reset probes again and recomposes it,
// taking both counts to 2, and leaves Calculate and the File menu enabled.
TEST_F(WindowTest, ResetProbesAgainAndRecomposesTheOsLine)
{
    auto w = Start(Services());
    w->onSizeChosen();
    EXPECT_EQ(os_compositions_, 1);
    Child<QAction>(*w, "resetAct")->trigger();
    EXPECT_EQ(probes_, 2);
    EXPECT_EQ(os_compositions_, 2);
    EXPECT_EQ(Child<QLabel>(*w, "osLabel")->text(), QStringLiteral("Test OS system"));
    EXPECT_TRUE(Child<QPushButton>(*w, "calculateButton")->isEnabled());
    EXPECT_TRUE(Child<QMenu>(*w, "fileMenu")->menuAction()->isEnabled());
}

// during_probe_ runs inside each probe. Both the start-up probe and the one from Reset see the
// wait cursor, and none is left afterwards.
TEST_F(WindowTest, TheWaitCursorShowsWhileTheMachineIsProbed)
{
    std::vector<int> shapes;  // -1: no cursor of the application's own
    during_probe_ = [&] {
        const QCursor* cursor = QApplication::overrideCursor();
        shapes.push_back(cursor ? cursor->shape() : -1);
    };
    auto w = Start(Services());
    Child<QAction>(*w, "resetAct")->trigger();
    EXPECT_EQ(shapes, (std::vector<int>{Qt::WaitCursor, Qt::WaitCursor}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The extreme int values stored as Left and Top must not leave the window off screen: its frame's
// centre ends up inside the primary screen's available area.
TEST_F(WindowTest, AStoredPositionFarOffTheScreensIsClampedAndTheWindowCentred)
{
    {
        std::ofstream cfg(SettingsFile());
        cfg << "[Main]\nLeft=2147483647\nTop=-2147483648\n";
    }
    auto w = Start(Services());
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(w->frameGeometry().center()));
}

// The assert makes sure that 700 plus 395 goes past the screen's width, so a window left at 700
// would overhang. The checked rectangle runs from the frame's top-left corner to the right edge
// and down to the bottom of Calculate.
TEST_F(WindowTest, AStoredPositionNearTheCornerBringsTitleBarAndCalculateOnTheScreen)
{
    {
        std::ofstream cfg(SettingsFile());
        cfg << "[Main]\nLeft=700\nTop=500\n";
    }
    auto w = Start(Services());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(screen.width(), 700 + 395) << "the offscreen screen is larger than this test assumes";
    const auto* calculate = Child<QPushButton>(*w, "calculateButton");
    const QRect title_to_calculate(w->frameGeometry().topLeft(),
                                   QPoint(w->frameGeometry().right(), calculate->mapToGlobal(calculate->rect().bottomRight()).y()));
    EXPECT_TRUE(screen.contains(title_to_calculate)) << title_to_calculate.x() << "," << title_to_calculate.y();
}

// A keypad Enter on the focused Calculate button must start a run. The run goes on from the event
// loop, so the loop below polls up to 3000 times, for at least 10 ms each, until an outcome is
// there.
TEST_F(WindowTest, EnterOnTheFocusedCalculateStartsARun)
{
    const share::DesktopConventions conventions(qApp);
    auto w = Start(Services());
    Child<QComboBox>(*w, "sizeList")->setCurrentIndex(0);
    w->onSizeChosen();
    QApplication::setActiveWindow(w.get());
    auto* calculate = Child<QPushButton>(*w, "calculateButton");
    calculate->setFocus();
    ASSERT_TRUE(calculate->hasFocus());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::sendEvent(calculate, &enter);
    for (int i = 0; i < 3000 && !w->lastOutcome(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(w->lastOutcome().has_value());
    EXPECT_TRUE(Child<QLabel>(*w, "checksumLabel")->text().contains(QStringLiteral("( Valid )")));
}

// onCalculate() returns only once the run is over, and the 10 ms timer fires during it. The timer
// keeps the highest progress value seen. It also notes whether Calculate, the size list and the
// Help menu were all disabled together while the busy cursor showed.
TEST_F(WindowTest, CalculateA128KRunEndsWithValidCrcAndScore)
{
    auto w = Start(Services());
    Child<QComboBox>(*w, "sizeList")->setCurrentIndex(0);
    w->onSizeChosen();
    int progress_seen = 0;
    bool controls_locked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        progress_seen = std::max(progress_seen, Child<QProgressBar>(*w, "progressBar")->value());
        if (!Child<QPushButton>(*w, "calculateButton")->isEnabled() && !Child<QComboBox>(*w, "sizeList")->isEnabled() && !Child<QMenu>(*w, "helpMenu")->menuAction()->isEnabled() &&
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor)
            controls_locked = true;
    });
    watch.start(10);
    w->onCalculate();
    watch.stop();

    EXPECT_TRUE(controls_locked);
    EXPECT_GT(progress_seen, 0);
    EXPECT_TRUE(Child<QLabel>(*w, "checksumLabel")->text().startsWith(QStringLiteral("CRC : ")));
    EXPECT_TRUE(Child<QLabel>(*w, "checksumLabel")->text().endsWith(QStringLiteral(" ( Valid )"))) << Child<QLabel>(*w, "checksumLabel")->text().toStdString();
    EXPECT_TRUE(Child<QLabel>(*w, "calculatedLabel")->text().startsWith(QStringLiteral("Calculated in: 00h ")));
    EXPECT_TRUE(Child<QLabel>(*w, "displayedLabel")->text().startsWith(QStringLiteral("Displayed  in: 00h ")));
    EXPECT_TRUE(Child<QLabel>(*w, "scoreLabel")->text().startsWith(QStringLiteral(" Reached 128K score : ")));
    EXPECT_TRUE(Child<QLabel>(*w, "scoreLabel")->text().endsWith(QStringLiteral(" K/sec.")));
    // The report pane shows the computed digits, which begin with pi's leading digits.
    EXPECT_TRUE(Child<QPlainTextEdit>(*w, "reportPane")->toPlainText().startsWith(QStringLiteral("3.14159265358979")));
    EXPECT_EQ(Child<QProgressBar>(*w, "progressBar")->value(), 128);
    EXPECT_TRUE(Child<QPushButton>(*w, "calculateButton")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(*w, "breakButton")->isEnabled());
    EXPECT_TRUE(Child<QComboBox>(*w, "sizeList")->isEnabled());
    EXPECT_TRUE(Child<QMenu>(*w, "fileMenu")->menuAction()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(w->lastOutcome().has_value());
    EXPECT_EQ(w->lastOutcome()->verdict, Verdict::Valid);
}

// OnceRunning runs the callback once the 4M run (index 5) is under way. Break then ends the run
// with no result, and every label and the pane return to the state that choosing 4M gives.
TEST_F(WindowTest, BreakDuringA4MRunEndsInTheResetState)
{
    auto w = Start(Services());
    Child<QComboBox>(*w, "sizeList")->setCurrentIndex(5);
    w->onSizeChosen();
    bool broke_while_running = false;  // the Break button was on during the run
    OnceRunning(*w, [&] {
        Child<QPushButton>(*w, "breakButton")->click();
        broke_while_running = true;
    });
    w->onCalculate();

    EXPECT_TRUE(broke_while_running);
    EXPECT_EQ(Child<QPlainTextEdit>(*w, "reportPane")->toPlainText(), QStringLiteral("\n  Using 2 cores"));
    EXPECT_EQ(Child<QLabel>(*w, "scoreLabel")->text(), QStringLiteral(" Reached 4M score : (none)"));
    EXPECT_EQ(Child<QLabel>(*w, "calculatedLabel")->text(), k33Stars);
    EXPECT_EQ(Child<QLabel>(*w, "displayedLabel")->text(), k33Stars);
    EXPECT_EQ(Child<QLabel>(*w, "checksumLabel")->text(), k20Stars);
    EXPECT_TRUE(Child<QPushButton>(*w, "calculateButton")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(*w, "breakButton")->isEnabled());
    ASSERT_TRUE(w->lastOutcome().has_value());
    EXPECT_TRUE(w->lastOutcome()->break_requested);
    EXPECT_EQ(w->lastOutcome()->verdict, Verdict::NoResult);
}

// close() during a run only asks for a break, so the window is still visible when the callback
// checks. The close takes effect on the next event round after onCalculate() returns: the settings
// file is written and the temporary directory is left empty.
TEST_F(WindowTest, ClosingDuringARunBreaksWaitsAndThenCloses)
{
    auto w = Start(Services());
    Child<QComboBox>(*w, "sizeList")->setCurrentIndex(5);
    w->onSizeChosen();
    bool still_open_after_request = false;
    OnceRunning(*w, [&] {
        w->close();
        still_open_after_request = w->isVisible();
    });
    w->onCalculate();
    EXPECT_TRUE(still_open_after_request);
    EXPECT_TRUE(w->lastOutcome()->break_requested);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
    EXPECT_TRUE(std::filesystem::is_empty(temp_->Path()));
}

// A quit signal in the middle of a run, and while a box is open: the run is broken
// and cleaned up, the box closed, the settings saved and the window closed.
class QuitSignalDuring : public WindowTest, public ::testing::WithParamInterface<int> {};

// The signal is raised from inside the run. QuitSignals is connected to closeOnQuitSignal, and the
// run ends with a break. The wait loop then allows up to 50 rounds of event processing and a 10 ms
// sleep for the window to close.
TEST_P(QuitSignalDuring, ARunBreaksItCleansUpAndCloses)
{
    QuitSignals signals_watched;
    auto w = Start(Services());
    QObject::connect(&signals_watched, &QuitSignals::received, w.get(), &MainWindow::closeOnQuitSignal);
    Child<QComboBox>(*w, "sizeList")->setCurrentIndex(5);
    w->onSizeChosen();
    OnceRunning(*w, [&] { ::raise(GetParam()); });
    w->onCalculate();
    ASSERT_TRUE(w->lastOutcome().has_value());
    EXPECT_TRUE(w->lastOutcome()->break_requested);
    for (int i = 0; i < 50 && w->isVisible(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
    EXPECT_TRUE(std::filesystem::is_empty(temp_->Path()));
}

// The signal is raised 100 ms after About opens its box. The box closes, trigger() returns, and
// the window then closes within the wait loop.
TEST_P(QuitSignalDuring, AnOpenBoxClosesItAndTheWindow)
{
    QuitSignals signals_watched;
    auto w = Start(Services());
    QObject::connect(&signals_watched, &QuitSignals::received, w.get(), &MainWindow::closeOnQuitSignal);
    bool box_was_open = false;
    QTimer::singleShot(100, w.get(), [&] {
        box_was_open = QApplication::activeModalWidget() != nullptr;
        ::raise(GetParam());
    });
    Child<QAction>(*w, "aboutAct")->trigger();  // returns once the box is closed
    EXPECT_TRUE(box_was_open);
    for (int i = 0; i < 50 && w->isVisible(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
}

// One instance for each signal, named by its abbreviation from sigabbrev_np, such as TERM.
INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalDuring, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// close() inside the start-up probe returns false and the window stays. startUp() still fills the
// header, and the close follows on the next event round, after the settings are saved.
TEST_F(WindowTest, ClosingDuringTheStartUpProbeClosesWhenItIsDone)
{
    MainWindow w(Services());
    bool closed_during_probe = true;
    during_probe_ = [&] { closed_during_probe = w.close(); };
    w.startUp();
    EXPECT_FALSE(closed_during_probe);
    EXPECT_EQ(Child<QLabel>(w, "cpuLabel")->text(), QStringLiteral("Test CPU (2 cores) , 3000 MHz"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
}

// The chooser receives a proposed name starting Korvex2_ and returns a path without an extension.
// The file appears with .jpg added, and its pixel size is the frame size times the device pixel
// ratio.
TEST_F(WindowTest, ScreenshotFileIsAJpegOfTheWindowsFrameSize)
{
    auto w = Start(Services());
    QString proposed;
    const auto target = dir_ / "shot";
    w->setScreenshotPathChooser([&](QWidget*, const QString& name) {
        proposed = name;
        return std::optional<QString>(QString::fromStdString(target.string()));
    });
    w->onShotToFile();
    EXPECT_TRUE(proposed.startsWith(QStringLiteral("Korvex2_")));
    std::ifstream in(dir_ / "shot.jpg", std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto jpeg = korvex::testing::DecodeJpeg(bytes);
    const QSize frame = w->frameGeometry().size() * w->devicePixelRatio();
    EXPECT_EQ(jpeg.width, frame.width());
    EXPECT_EQ(jpeg.height, frame.height());
}

TEST_F(WindowTest, ClipboardCommandPutsTheWindowOnTheClipboard)
{
    auto w = Start(Services());
    QGuiApplication::clipboard()->clear();
    w->onShotToClipboard();
    const QImage held = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(held.isNull());
    EXPECT_EQ(held.size(), w->frameGeometry().size() * w->devicePixelRatio());
}

// Before startUp() the score line is empty. The clipboard command shows Nothing to save with
// Cancel and copies nothing. The file command shows it with OK and never asks the path chooser.
TEST_F(WindowTest, WithoutAScoreLineBothCommandsSayNothingToSave)
{
    MainWindow w(Services());  // before start-up the score line is empty
    ModalAnswerer boxes;
    QGuiApplication::clipboard()->clear();
    w.onShotToClipboard();
    EXPECT_EQ(boxes.lastText(), QStringLiteral("\n  Nothing to save!  "));
    EXPECT_EQ(boxes.lastButtons(), QStringLiteral("Cancel;"));
    EXPECT_EQ(boxes.lastIcon(), QMessageBox::Information);
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
    bool asked = false;
    w.setScreenshotPathChooser([&](QWidget*, const QString&) {
        asked = true;
        return std::optional<QString>();
    });
    w.onShotToFile();
    EXPECT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("\n  Nothing to save!  "));
    EXPECT_EQ(boxes.lastButtons(), QStringLiteral("OK;"));
    EXPECT_FALSE(asked);
}

// The core count, and the page name the comparisons entry must open for it.
struct ComparisonCase {
    int cores;
    const char* page;  // empty: nothing opens
};

class ComparisonsEntry : public WindowTest, public ::testing::WithParamInterface<ComparisonCase> {};

// CatchHttp collects the opened URLs so that no browser starts. For 6 and 12 cores the entry stays
// enabled, shows no box and opens nothing.
TEST_P(ComparisonsEntry, OpensThePageForTheCoreCount)
{
    const auto& c = GetParam();
    auto w = Start(Services(c.cores));
    CatchHttp http;
    ModalAnswerer boxes;
    EXPECT_EQ(Child<QAction>(*w, "comparisonsAct")->text(),
              QStringLiteral("... with online \"Tandor (%1core)\" results").arg(c.cores));
    EXPECT_TRUE(Child<QAction>(*w, "comparisonsAct")->isEnabled());
    Child<QAction>(*w, "comparisonsAct")->trigger();
    EXPECT_EQ(boxes.count(), 0);
    if (std::string(c.page).empty()) {
        EXPECT_TRUE(http.catcher.opened.isEmpty());
    } else {
        ASSERT_EQ(http.catcher.opened.size(), 1);
        EXPECT_EQ(http.catcher.opened.front().toString(),
                  QStringLiteral("http://korvex2.example.org/pages/result-browser/top10---tandor--/") +
                      QLatin1String(c.page));
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, ComparisonsEntry,
                         ::testing::Values(ComparisonCase{2, "dualcore.php"}, ComparisonCase{3, "tripplecore.php"},
                                           ComparisonCase{4, "quadcore.php"}, ComparisonCase{8, "8core.php"},
                                           ComparisonCase{6, ""}, ComparisonCase{12, ""}),
                         [](const auto& info) { return std::to_string(info.param.cores) + "cores"; });

// A Host under [Web] replaces the host in the FAQ and feedback addresses and in the status link
// panel.
TEST_F(WindowTest, HelpPagesUseTheConfiguredWebHost)
{
    std::ofstream(SettingsFile()) << "[Web]\nHost=bench.example.net\n";
    auto w = Start(Services());
    CatchHttp http;
    Child<QAction>(*w, "faqAct")->trigger();
    Child<QAction>(*w, "feedbackAct")->trigger();
    ASSERT_EQ(http.catcher.opened.size(), 2);
    EXPECT_EQ(http.catcher.opened[0].toString(), QStringLiteral("http://bench.example.net/pages/faq.php"));
    EXPECT_EQ(http.catcher.opened[1].toString(), QStringLiteral("http://bench.example.net/pages/contact.php"));
    EXPECT_EQ(Child<QLabel>(*w, "statusPanel2")->text(), QStringLiteral("bench.example.net"));
}

// The open fails here, and the box that says so is shown once.
TEST_F(WindowTest, HelpPageThatCannotOpenShowsTheBox)
{
    auto w = Start(Services());
    ModalAnswerer boxes;
    Child<QAction>(*w, "faqAct")->trigger();  // the offscreen platform opens no browser
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("\n Cannot open Web page  "));
}

// Each case stores a SivSite address, points four URL schemes at one catcher, and clicks the link
// in the About box by sending a press and a release at its middle. An https address is opened as
// stored. The file and custom-scheme cases open the default http address instead.
TEST_F(WindowTest, AboutOpensOnlyAWebAddressForTheProbeToolsMaker)
{
    struct SivCase {
        const char* stored;
        const char* opened;
    };
    const SivCase cases[] = {{"https://siv.example.net/x/", "https://siv.example.net/x/"},
                             {"file:///etc/passwd", "http://siv.example.org/"},
                             {"x-handler://run/this", "http://siv.example.org/"}};
    for (const auto& c : cases) {
        {
            std::ofstream cfg(SettingsFile());
            cfg << "[Web]\nSivSite=" << c.stored << "\n";
        }
        UrlCatcher catcher;
        // Every scheme in the cases goes to the catcher, so the check sees whatever the click
        // would have opened.
        for (const char* scheme : {"http", "https", "file", "x-handler"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
        auto w = Start(Services());
        ModalAnswerer dialogs([&](QWidget* modal) {
            auto* about = qobject_cast<share::AboutBox*>(modal);
            if (!about) return;
            const QPoint middle = Child<QLabel>(*about, "sivLink")->rect().center();
            QMouseEvent press(QEvent::MouseButtonPress, middle, Child<QLabel>(*about, "sivLink")->mapToGlobal(middle),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, middle, Child<QLabel>(*about, "sivLink")->mapToGlobal(middle),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(Child<QLabel>(*about, "sivLink"), &press);
            QApplication::sendEvent(Child<QLabel>(*about, "sivLink"), &release);
        });
        Child<QAction>(*w, "aboutAct")->trigger();
        // The handlers are removed before the check, so a failing case does not leave them behind
        // for the next one.
        for (const char* scheme : {"http", "https", "file", "x-handler"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QString::fromLatin1(c.opened))}) << c.stored;
    }
}

// The version is the product's, not whatever its status panel shows.
TEST_F(WindowTest, AboutShowsTitleAndTheProductVersion)
{
    // The panel is overwritten so that About is shown to take its version from kVersionText, not
    // from the panel.
    auto w = Start(Services());
    Child<QLabel>(*w, "statusPanel0")->setText(QStringLiteral("v9.99"));
    QStringList seen;
    ModalAnswerer dialogs([&](QWidget* modal) {
        if (auto* about = qobject_cast<share::AboutBox*>(modal))
            seen << about->windowTitle() << Child<QLabel>(*about, "titleLabel")->text() << Child<QLabel>(*about, "versionLabel")->text()
                 << Child<QLabel>(*about, "sivLink")->text();
    });
    Child<QAction>(*w, "aboutAct")->trigger();
    EXPECT_EQ(seen, (QStringList{"About ...", "Korvex² - PreView - Multi", QString::fromStdString(std::string(kVersionText)),
                                 "Korvex² - PreView - Multi uses portions of SIV"}));
}

}  // namespace
}  // namespace korvex::window

// InitGoogleTest takes the gtest flags out of argv. RunWidgetTests then gets the remaining
// arguments and a callback that runs every registered test.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return korvex::testing::RunWidgetTests(argc, argv, [] { return RUN_ALL_TESTS(); });
}

