// Gathering the machine's facts from the places Linux keeps them.
#pragma once

#include "korvex/probe/memory_facts.h"
#include "korvex/probe/report_writer.h"

#include <filesystem>
#include <vector>

namespace korvex::probe {

struct ProbeSources {
    std::filesystem::path cpuinfo = "/proc/cpuinfo";
    std::filesystem::path cpu_sys_dir = "/sys/devices/system/cpu";
    std::filesystem::path dmi_table = "/sys/firmware/dmi/tables/DMI";
    std::vector<std::filesystem::path> dmidecode_programs = {"/usr/sbin/dmidecode", "/sbin/dmidecode"};
    std::filesystem::path i2c_drivers_dir = "/sys/bus/i2c/drivers";
    std::filesystem::path edac_mc_dir = "/sys/devices/system/edac/mc";
    std::filesystem::path udev_dmi_record = "/run/udev/data/+dmi:id";

    // The same places under `root` instead of "/": a fixture tree of a machine.
    static ProbeSources UnderRoot(const std::filesystem::path& root);
};

// SMBIOS memory devices: the kernel's raw table when it is readable (root only);
// where the kernel has no table, a dump that dmidecode writes into `work_dir`
// (removed again); otherwise udev's record of the dmi device, which an ordinary
// user may read. Empty when none of them has any.
std::vector<MemoryDevice> ReadMemoryDevices(const ProbeSources& sources, const std::filesystem::path& work_dir);

// Decodable SPD contents of the modules, from the ee1004 (DDR4), spd5118 (DDR5)
// and at24 "spd" (DDR3) EEPROM drivers.
std::vector<SpdTimings> ReadSpdTimings(const std::filesystem::path& i2c_drivers_dir);

MemoryFacts ReadMemoryFacts(const ProbeSources& sources, const std::filesystem::path& work_dir);

ProbeReport CollectReport(const ProbeSources& sources, const ProbeOptions& options,
                          const std::filesystem::path& work_dir);

}  // namespace korvex::probe
