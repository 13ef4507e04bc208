/*
 * Fills the window's WindowServices from a MachineDescription, the platform priority functions and
 * the environment. The machine lambdas hold a reference to `machine`, so it must outlive the
 * returned services.
 */
#include "korvex/window/system_services.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdlib>

#include "korvex/platform/priority.h"
#include "korvex/window/stored_settings.h"

namespace korvex::window {

WindowServices SystemServices(const std::filesystem::path& temp_dir, sysinfo::MachineDescription& machine)
{
    WindowServices services;
    services.processor_count = static_cast<int>(machine.ProcessorCount());
    services.is_64bit = machine.Is64Bit();
    services.probe_machine = [&machine] {
        // Between probe steps the callback handles pending events for up to 5 ms, so the GUI keeps
        // responding while the machine is probed.
        machine.Probe([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    };
    services.describe_machine = [&machine](bool compose_os) { return machine.Describe(compose_os); };
    services.set_priority = platform::SetProcessPriority;
    services.current_priority = platform::CurrentPriority;
    services.temp_dir = temp_dir;
    // getenv returns null for an unset variable, and that null is passed on unchanged.
    services.settings_file = SettingsFilePath(QCoreApplication::applicationDirPath().toStdString(),
                                              std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    return services;
}

}  // namespace korvex::window
