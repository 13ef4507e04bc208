#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "jpeg_probe.h"
#include "korvex/share/about_box.h"
#include "qt_test_support.h"
#include "window_fixture.h"

namespace korvex::window {
namespace {

using korvex::testing::ModalAnswerer;

const QString k33Stars(33, QLatin1Char('*'));
const QString k20Stars(20, QLatin1Char('*'));

QStringList MenuCaptions(const QMenu* menu)
{
    QStringList captions;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible()) captions << a->text();
    return captions;
}

QStringList SizeEntries(const QComboBox* list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
    return entries;
}

TEST_F(WindowTest, StartUpFillsHeaderSizesStatusAndMenus)
{
    auto w = Start(Services(4));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Korvex² - PreView - Multi"));
    EXPECT_EQ(w->cpu->text(), QStringLiteral("Test CPU (4 cores) , 3000 MHz"));
    EXPECT_EQ(w->os->text(), QStringLiteral("Test OS system"));
    EXPECT_EQ(w->core->text(), QStringLiteral("4"));
    EXPECT_FALSE(w->core->isVisible());
    EXPECT_FALSE(w->pilen->isVisible());
    EXPECT_EQ(w->pir->text(), QStringLiteral("Normal"));
    EXPECT_EQ(probes_, 1);
    EXPECT_EQ(os_compositions_, 1);

    EXPECT_EQ(w->PiSets->count(), 12);
    EXPECT_EQ(w->PiSets->itemText(3), QStringLiteral("       1M "));
    EXPECT_EQ(w->PiSets->currentIndex(), 3);
    EXPECT_EQ(w->pilen->text(), QStringLiteral("1048575"));

    EXPECT_EQ(w->Label3->text(), QStringLiteral(" Reached 1M score : (none)"));
    EXPECT_EQ(w->Label2->text(), k33Stars);
    EXPECT_EQ(w->Label4->text(), k20Stars);
    EXPECT_EQ(w->RichEdit1->toPlainText(), QStringLiteral("\n  Using 4 cores"));
    EXPECT_EQ(w->StatusPanel[0]->text(), QStringLiteral("v1.55"));
    EXPECT_FALSE(w->StatusPanel[1]->text().isEmpty());
    EXPECT_EQ(w->ProgressBar1->maximum(), 128);
    EXPECT_TRUE(w->Button5->isEnabled());
    EXPECT_FALSE(w->Button6->isEnabled());

    QStringList top;
    for (const QAction* a : w->menuBar()->actions()) top << a->text();
    EXPECT_EQ(top, (QStringList{"File", "Options", "Screenshot", "Comparsions", "Help"}));
    EXPECT_EQ(MenuCaptions(w->FileMenu), (QStringList{"Reset", "Exit"}));
    EXPECT_EQ(MenuCaptions(w->OptionsMenu),
              (QStringList{"Priority LOW", "Priority NORMAL", "Priority HIGH", "Batchmode"}));
    EXPECT_TRUE(w->bach->isEnabled());
    EXPECT_EQ(MenuCaptions(w->ScreenshotMenu), (QStringList{"... save to Clipboard", "... save to File"}));
    EXPECT_EQ(MenuCaptions(w->ComparsionsMenu), QStringList{"... with online \"Tandor (4core)\" results"});
    EXPECT_EQ(MenuCaptions(w->HelpMenu), (QStringList{"FAQ", "Feedback", "About"}));
    EXPECT_TRUE(w->PriorityNORMAL1->isChecked());
}

TEST_F(WindowTest, The256MEntryOnlyOn64BitSystems)
{
    auto services = Services();
    services.is_64bit = false;
    std::ofstream(SettingsFile()) << "[Main]\nPiSetsItemIndex=11\n";
    auto w = Start(services);
    EXPECT_EQ(w->PiSets->count(), 11);
    EXPECT_EQ(w->PiSets->currentIndex(), 3);

    w.reset();
    std::ofstream(SettingsFile()) << "[Main]\nPiSetsItemIndex=11\n";
    auto again = Start(Services());
    EXPECT_EQ(again->PiSets->currentIndex(), 11);
    EXPECT_EQ(again->pilen->text(), QStringLiteral("268435455"));
}

TEST_F(WindowTest, ChoosingASizeSetsTheDigitCountAndResetsThePane)
{
    auto w = Start(Services());
    w->RichEdit1->setPlainText(QStringLiteral("old digits"));
    w->PiSets->setCurrentIndex(2);
    w->PiSetsChange();
    EXPECT_EQ(w->pilen->text(), QStringLiteral("524287"));
    EXPECT_EQ(w->Label3->text(), QStringLiteral(" Reached 512K score : (none)"));
    EXPECT_EQ(w->RichEdit1->toPlainText(), QStringLiteral("\n  Using 2 cores"));
}

TEST_F(WindowTest, UnsupportedProcessorCountShowsAbortBoxAndRefusesToStart)
{
    ModalAnswerer boxes;
    auto w = Start(Services(5));
    EXPECT_TRUE(w->StartupRefused());
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.lastText(),
              QStringLiteral("  Korvex² - PreView - Multi, \n  run only with 2,3,4,6,8 or 12-core CPU's \n  (v1.55)"));
    EXPECT_EQ(boxes.lastButtons(), QStringLiteral("Abort;"));
    EXPECT_EQ(w->core->text(), QStringLiteral("(error)"));
    EXPECT_EQ(probes_, 0);
}

TEST_F(WindowTest, SixProcessorsStart)
{
    ModalAnswerer boxes;
    auto w = Start(Services(6));
    EXPECT_FALSE(w->StartupRefused());
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(WindowTest, PriorityItemsSetThePriorityAndThePirText)
{
    auto w = Start(Services());
    w->PriorityHIGH1->trigger();
    EXPECT_EQ(w->pir->text(), QStringLiteral("High"));
    EXPECT_TRUE(w->PriorityHIGH1->isChecked());
    EXPECT_FALSE(w->PriorityNORMAL1->isChecked());
    w->PriorityLOW1->trigger();
    EXPECT_EQ(w->pir->text(), QStringLiteral("Low"));
    w->PriorityNORMAL1->trigger();
    EXPECT_EQ(w->pir->text(), QStringLiteral("Normal"));
    // Start-up applies the stored (default) NORMAL item first.
    EXPECT_EQ(priorities_set_, (std::vector{platform::Priority::Normal, platform::Priority::High,
                                            platform::Priority::Low, platform::Priority::Normal}));
}

TEST_F(WindowTest, PirNamesThePriorityInForceWhenRaisingIsRefused)
{
    auto w = Start(Services());
    refuse_raise_ = true;
    w->PriorityLOW1->trigger();
    w->PriorityHIGH1->trigger();
    EXPECT_EQ(w->pir->text(), QStringLiteral("Low"));
}

TEST_F(WindowTest, SettingsWrittenByOneStartAreReadByTheNext)
{
    {
        auto first = Start(Services());
        first->PiSets->setCurrentIndex(2);
        first->PiSetsChange();
        first->PriorityLOW1->trigger();
        first->move(40, 50);
        EXPECT_TRUE(first->close());
    }
    priorities_set_.clear();
    auto second = Start(Services());
    EXPECT_EQ(second->PiSets->currentIndex(), 2);
    EXPECT_EQ(second->pilen->text(), QStringLiteral("524287"));
    EXPECT_TRUE(second->PriorityLOW1->isChecked());
    EXPECT_EQ(second->pir->text(), QStringLiteral("Low"));
    EXPECT_EQ(priorities_set_, std::vector{platform::Priority::Low});
    EXPECT_EQ(second->pos(), QPoint(40, 50));
}

TEST_F(WindowTest, GarbledSettingsStartWithTheDefaults)
{
    std::ofstream(SettingsFile(), std::ios::binary) << std::string("\x00\xff[Main\nLeft=x\x01\n==\n", 18);
    auto w = Start(Services());
    EXPECT_EQ(w->PiSets->currentIndex(), 3);
    EXPECT_TRUE(w->PriorityNORMAL1->isChecked());
    EXPECT_EQ(w->pir->text(), QStringLiteral("Normal"));
    EXPECT_EQ(priorities_set_, std::vector{platform::Priority::Normal});
}

TEST_F(WindowTest, ResetProbesAgainAndRecomposesTheOsLine)
{
    auto w = Start(Services());
    w->PiSetsChange();
    EXPECT_EQ(os_compositions_, 1);
    w->Reset1->trigger();
    EXPECT_EQ(probes_, 2);
    EXPECT_EQ(os_compositions_, 2);
    EXPECT_EQ(w->os->text(), QStringLiteral("Test OS system"));
    EXPECT_TRUE(w->Button5->isEnabled());
    EXPECT_TRUE(w->FileMenu->menuAction()->isEnabled());
}

TEST_F(WindowTest, CalculateA128KRunEndsWithValidCrcAndScore)
{
    auto w = Start(Services());
    w->PiSets->setCurrentIndex(0);
    w->PiSetsChange();
    int progress_seen = 0;
    bool controls_locked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        progress_seen = std::max(progress_seen, w->ProgressBar1->value());
        if (!w->Button5->isEnabled() && !w->PiSets->isEnabled() && !w->HelpMenu->menuAction()->isEnabled() &&
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor)
            controls_locked = true;
    });
    watch.start(10);
    w->Button5Click();
    watch.stop();

    EXPECT_TRUE(controls_locked);
    EXPECT_GT(progress_seen, 0);
    EXPECT_TRUE(w->Label4->text().startsWith(QStringLiteral("CRC : ")));
    EXPECT_TRUE(w->Label4->text().endsWith(QStringLiteral(" ( Valid )"))) << w->Label4->text().toStdString();
    EXPECT_TRUE(w->Label2->text().startsWith(QStringLiteral("Calculated in: 00h ")));
    EXPECT_TRUE(w->Label1->text().startsWith(QStringLiteral("Displayed  in: 00h ")));
    EXPECT_TRUE(w->Label3->text().startsWith(QStringLiteral(" Reached 128K score : ")));
    EXPECT_TRUE(w->Label3->text().endsWith(QStringLiteral(" K/sec.")));
    EXPECT_TRUE(w->RichEdit1->toPlainText().startsWith(QStringLiteral("3.14159265358979")));
    EXPECT_EQ(w->ProgressBar1->value(), 128);
    EXPECT_TRUE(w->Button5->isEnabled());
    EXPECT_FALSE(w->Button6->isEnabled());
    EXPECT_TRUE(w->PiSets->isEnabled());
    EXPECT_TRUE(w->FileMenu->menuAction()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(w->LastOutcome().has_value());
    EXPECT_EQ(w->LastOutcome()->verdict, Verdict::Valid);
}

TEST_F(WindowTest, BreakDuringA4MRunEndsInTheResetState)
{
    auto w = Start(Services());
    w->PiSets->setCurrentIndex(5);
    w->PiSetsChange();
    bool break_enabled_while_running = false;
    QTimer::singleShot(900, w.get(), [&] {
        break_enabled_while_running = w->Button6->isEnabled();
        w->Button6->click();
    });
    w->Button5Click();

    EXPECT_TRUE(break_enabled_while_running);
    EXPECT_EQ(w->RichEdit1->toPlainText(), QStringLiteral("\n  Using 2 cores"));
    EXPECT_EQ(w->Label3->text(), QStringLiteral(" Reached 4M score : (none)"));
    EXPECT_EQ(w->Label2->text(), k33Stars);
    EXPECT_EQ(w->Label1->text(), k33Stars);
    EXPECT_EQ(w->Label4->text(), k20Stars);
    EXPECT_TRUE(w->Button5->isEnabled());
    EXPECT_FALSE(w->Button6->isEnabled());
    ASSERT_TRUE(w->LastOutcome().has_value());
    EXPECT_TRUE(w->LastOutcome()->break_requested);
    EXPECT_EQ(w->LastOutcome()->verdict, Verdict::NoResult);
}

TEST_F(WindowTest, ClosingDuringARunBreaksWaitsAndThenCloses)
{
    auto w = Start(Services());
    w->PiSets->setCurrentIndex(5);
    w->PiSetsChange();
    bool still_open_after_request = false;
    QTimer::singleShot(900, w.get(), [&] {
        w->close();
        still_open_after_request = w->isVisible();
    });
    w->Button5Click();
    EXPECT_TRUE(still_open_after_request);
    EXPECT_TRUE(w->LastOutcome()->break_requested);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
    EXPECT_TRUE(std::filesystem::is_empty(temp_->Path()));
}

TEST_F(WindowTest, ClosingDuringTheStartUpProbeClosesWhenItIsDone)
{
    TMain w(Services());
    bool closed_during_probe = true;
    during_probe_ = [&] { closed_during_probe = w.close(); };
    w.FormCreate();
    EXPECT_FALSE(closed_during_probe);
    EXPECT_EQ(w.cpu->text(), QStringLiteral("Test CPU (2 cores) , 3000 MHz"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
}

TEST_F(WindowTest, ScreenshotFileIsAJpegOfTheWindowsFrameSize)
{
    auto w = Start(Services());
    QString proposed;
    const auto target = dir_ / "shot";
    w->SetScreenshotPathChooser([&](QWidget*, const QString& name) {
        proposed = name;
        return std::optional<QString>(QString::fromStdString(target.string()));
    });
    w->File2Click();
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
    w->ScreentoClipboard1Click();
    const QImage held = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(held.isNull());
    EXPECT_EQ(held.size(), w->frameGeometry().size() * w->devicePixelRatio());
}

TEST_F(WindowTest, WithoutAScoreLineBothCommandsSayNothingToSave)
{
    TMain w(Services());  // before start-up the score line is empty
    ModalAnswerer boxes;
    QGuiApplication::clipboard()->clear();
    w.ScreentoClipboard1Click();
    EXPECT_EQ(boxes.lastText(), QStringLiteral("\n  Nothing to save!  "));
    EXPECT_EQ(boxes.lastButtons(), QStringLiteral("Cancel;"));
    EXPECT_EQ(boxes.lastIcon(), QMessageBox::Information);
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
    bool asked = false;
    w.SetScreenshotPathChooser([&](QWidget*, const QString&) {
        asked = true;
        return std::optional<QString>();
    });
    w.File2Click();
    EXPECT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("\n  Nothing to save!  "));
    EXPECT_EQ(boxes.lastButtons(), QStringLiteral("OK;"));
    EXPECT_FALSE(asked);
}

struct ComparisonCase {
    int cores;
    const char* page;  // empty: nothing opens
};

class ComparisonsEntry : public WindowTest, public ::testing::WithParamInterface<ComparisonCase> {};

TEST_P(ComparisonsEntry, OpensThePageForTheCoreCount)
{
    const auto& c = GetParam();
    auto w = Start(Services(c.cores));
    CatchHttp http;
    ModalAnswerer boxes;
    EXPECT_EQ(w->withonlineTandorresults1->text(),
              QStringLiteral("... with online \"Tandor (%1core)\" results").arg(c.cores));
    EXPECT_TRUE(w->withonlineTandorresults1->isEnabled());
    w->withonlineTandorresults1->trigger();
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

TEST_F(WindowTest, HelpPagesUseTheConfiguredWebHost)
{
    std::ofstream(SettingsFile()) << "[Web]\nHost=bench.example.net\n";
    auto w = Start(Services());
    CatchHttp http;
    w->FAQ1->trigger();
    w->Feedback1->trigger();
    ASSERT_EQ(http.catcher.opened.size(), 2);
    EXPECT_EQ(http.catcher.opened[0].toString(), QStringLiteral("http://bench.example.net/pages/faq.php"));
    EXPECT_EQ(http.catcher.opened[1].toString(), QStringLiteral("http://bench.example.net/pages/contact.php"));
    EXPECT_EQ(w->StatusPanel[2]->text(), QStringLiteral("bench.example.net"));
}

TEST_F(WindowTest, HelpPageThatCannotOpenShowsTheBox)
{
    auto w = Start(Services());
    ModalAnswerer boxes;
    w->FAQ1->trigger();  // the offscreen platform opens no browser
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("\n Cannot open Web page  "));
}

TEST_F(WindowTest, AboutShowsTitleAndTheCurrentVersionText)
{
    auto w = Start(Services());
    w->StatusPanel[0]->setText(QStringLiteral("v9.99"));
    QStringList seen;
    ModalAnswerer dialogs([&](QWidget* modal) {
        if (auto* about = qobject_cast<share::TAbout*>(modal))
            seen << about->windowTitle() << about->Label1->text() << about->Label3->text()
                 << about->acURLLabel2->text();
    });
    w->About1->trigger();
    EXPECT_EQ(seen, (QStringList{"About ...", "Korvex² - PreView - Multi", "v9.99",
                                 "Korvex² - PreView - Multi uses portions of SIV"}));
}

}  // namespace
}  // namespace korvex::window

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return korvex::testing::RunWidgetTests(argc, argv, [] { return RUN_ALL_TESTS(); });
}

#include "main_window_test.moc"
