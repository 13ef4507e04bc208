// korvex2_showcase SIZE SECONDS: the main window as it stands after a run of SIZE
// (a size label, "256M") that took SECONDS, its result lines fed through the
// window's own display path. It computes nothing: the pictures in docs/ of sizes
// that take minutes are taken with it (scripts/take-fit-screenshots.sh).
#include <QApplication>
#include <QComboBox>
#include <cstdlib>
#include <iostream>
#include <string>

#include "korvex/checksum.h"
#include "korvex/digit_sizes.h"
#include "korvex/platform/temp_dir.h"
#include "korvex/report_text.h"
#include "korvex/share/desktop_conventions.h"
#include "korvex/window/app_look.h"
#include "korvex/window/main_window.h"
#include "korvex/window/system_services.h"

namespace {

korvex::RunReport ReportOf(const korvex::DigitSize& size, std::int64_t microseconds, std::string_view cores)
{
    korvex::RunReport report = korvex::ResetReport(size.label, cores);
    report.calculated = korvex::CalculatedLine(microseconds);
    report.displayed = korvex::DisplayedLine(microseconds + microseconds / 40);
    report.checksum = korvex::ChecksumLine(korvex::ExpectedChecksum(size.label), size.label);
    report.score = korvex::ScoreLine(size.label, korvex::Score(size.digits, microseconds));
    report.status_time = korvex::StatusTimeNow();
    report.progress = korvex::kProgressMaximum;
    return report;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const double seconds = argc == 3 ? std::atof(argv[2]) : 0;
    std::size_t index = 0;
    while (argc == 3 && index < korvex::kDigitSizes.size() && korvex::kDigitSizes[index].label != argv[1]) ++index;
    if (argc != 3 || index == korvex::kDigitSizes.size() || !(seconds > 0)) {
        std::cerr << "usage: korvex2_showcase SIZE SECONDS (a size label such as 256M, seconds above 0)\n";
        return EXIT_FAILURE;
    }
    korvex::window::InstallApplicationFont();
    new korvex::share::DesktopConventions(&app);  // owned by the application
    korvex::platform::PrivateTempDir temp_dir;
    korvex::sysinfo::MachineDescription machine(temp_dir.Path());
    korvex::window::MainWindow window(korvex::window::SystemServices(temp_dir.Path(), machine));
    window.startUp();
    if (window.startupRefused()) return EXIT_FAILURE;
    window.findChild<QComboBox*>(QStringLiteral("sizeList"))->setCurrentIndex(static_cast<int>(index));
    window.onSizeChosen();
    window.ShowReport(ReportOf(korvex::kDigitSizes[index], static_cast<std::int64_t>(seconds * 1e6),
                               std::to_string(window.coreCount())));
    return QApplication::exec();
}
