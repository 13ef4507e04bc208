// korvex2: the desktop benchmark window.
#include <QApplication>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "korvex/platform/priority.h"
#include "korvex/product_info.h"
#include "korvex/platform/temp_dir.h"
#include "korvex/share/desktop_conventions.h"
#include "korvex/share/message_box.h"
#include "korvex/window/app_look.h"
#include "korvex/sysinfo/machine.h"
#include "korvex/window/main_window.h"
#include "korvex/window/quit_signals.h"
#include "korvex/window/stored_settings.h"

namespace {

korvex::window::WindowServices RealServices(const std::filesystem::path& temp_dir,
                                            korvex::sysinfo::MachineDescription& machine)
{
    korvex::window::WindowServices services;
    services.processor_count = static_cast<int>(machine.ProcessorCount());
    services.is_64bit = machine.Is64Bit();
    services.probe_machine = [&machine] {
        machine.Probe([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    };
    services.describe_machine = [&machine](bool compose_os) { return machine.Describe(compose_os); };
    services.set_priority = korvex::platform::SetProcessPriority;
    services.current_priority = korvex::platform::CurrentPriority;
    services.temp_dir = temp_dir;
    services.settings_file = korvex::window::SettingsFilePath(
        QCoreApplication::applicationDirPath().toStdString(), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    return services;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvex2"));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(korvex::kApplicationId.data(),
                                                          static_cast<qsizetype>(korvex::kApplicationId.size())));
    korvex::window::InstallApplicationFont();
    new korvex::share::DesktopConventions(&app);  // owned by the application
    try {
        // Watched before the private folder exists, so that a quit signal always
        // finds someone to remove it.
        korvex::window::QuitSignals quit_signals;
        korvex::platform::PrivateTempDir temp_dir;
        korvex::sysinfo::MachineDescription machine(temp_dir.Path());
        korvex::window::MainWindow window(RealServices(temp_dir.Path(), machine));
        QObject::connect(&quit_signals, &korvex::window::QuitSignals::received, &window,
                         &korvex::window::MainWindow::closeOnQuitSignal);
        window.startUp();
        if (window.startupRefused()) return EXIT_FAILURE;
        if (window.isHidden()) return EXIT_SUCCESS;  // closed by a quit signal during start-up
        return QApplication::exec();
    } catch (const std::exception& error) {
        std::cerr << "korvex2: " << error.what() << '\n';
        korvex::share::ShowError(nullptr, std::string("\r  ") + error.what() + "  ");
        return EXIT_FAILURE;
    }
}
