// korvex2: the desktop benchmark window.
#include <QApplication>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "korvex/product_info.h"
#include "korvex/platform/temp_dir.h"
#include "korvex/share/desktop_conventions.h"
#include "korvex/share/message_box.h"
#include "korvex/window/app_look.h"
#include "korvex/window/main_window.h"
#include "korvex/window/quit_signals.h"
#include "korvex/window/system_services.h"

int main(int argc, char** argv)
{
    // The application object comes first, because the font, the desktop conventions and every
    // widget below need it.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("korvex2"));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(korvex::kApplicationId.data(),
                                                          static_cast<qsizetype>(korvex::kApplicationId.size())));
    // The font is installed before any widget is built, so the window is laid out in it.
    korvex::window::InstallApplicationFont();
    new korvex::share::DesktopConventions(&app);  // owned by the application
    try {
        // Watched before the private folder exists, so that a quit signal always
        // finds someone to remove it.
        korvex::window::QuitSignals quit_signals;
        // Locals are destroyed in reverse order: window, then machine description, then the
        // private folder, then the signal watch. The folder is thus removed while quit signals are
        // still caught, after everything that uses its path is gone.
        korvex::platform::PrivateTempDir temp_dir;
        korvex::sysinfo::MachineDescription machine(temp_dir.Path());
        korvex::window::MainWindow window(korvex::window::SystemServices(temp_dir.Path(), machine));
        // A quit signal closes the window from the event loop, as the close box would.
        QObject::connect(&quit_signals, &korvex::window::QuitSignals::received, &window,
                         &korvex::window::MainWindow::closeOnQuitSignal);
        window.startUp();
        // A refused processor count ends the program with failure before the event loop starts.
        if (window.startupRefused()) return EXIT_FAILURE;
        // A quit signal during start-up can hide the window before the loop runs; that counts as a
        // normal end.
        if (window.isHidden()) return EXIT_SUCCESS;  // closed by a quit signal during start-up
        return QApplication::exec();
    } catch (const std::exception& error) {
        std::cerr << "korvex2: " << error.what() << '\n';
        // The error goes to both stderr and a box, because a desktop start has no visible
        // terminal.
        korvex::share::ShowError(nullptr, std::string("\r  ") + error.what() + "  ");
        return EXIT_FAILURE;
    }
}
