// korvex2: the desktop benchmark window.
#include <QApplication>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "korvex/platform/priority.h"
#include "korvex/platform/processors.h"
#include "korvex/platform/temp_dir.h"
#include "korvex/share/message_box.h"
#include "korvex/window/app_look.h"
#include "korvex/window/machine_header.h"
#include "korvex/window/main_window.h"
#include "korvex/window/stored_settings.h"

namespace {

// Gathers the platform functions and machine facts the window works with; the settings file path
// is derived from the program's folder and the XDG_CONFIG_HOME and HOME variables.
korvex::window::WindowServices RealServices(const std::filesystem::path& temp_dir)
{
    korvex::window::WindowServices services;
    services.processor_count = korvex::platform::LogicalProcessorCount();
    services.is_64bit = korvex::window::Is64BitSystem();
    services.probe_machine = korvex::window::MachineProbe();
    services.describe_machine = korvex::window::MachineDescription(services.processor_count);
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
    // The QApplication has to exist before the font is installed and before any widget is built.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvex2"));
    korvex::window::InstallApplicationFont();
    try {
        // Declared before the window, so the private temp folder is destroyed only after the
        // window is gone.
        korvex::platform::PrivateTempDir temp_dir;
        korvex::window::TMain window(RealServices(temp_dir.Path()));
        window.FormCreate();
        // A refused start returns failure without entering the event loop.
        if (window.StartupRefused()) return EXIT_FAILURE;
        return QApplication::exec();
    } catch (const std::exception& error) {
        std::cerr << "korvex2: " << error.what() << '\n';
        // The error goes both to stderr and to a message box without a parent, framed by CR and
        // spaces like the other message texts.
        korvex::share::ShowError(nullptr, std::string("\r  ") + error.what() + "  ");
        return EXIT_FAILURE;
    }
}
