/*
 * Gathers the raw facts for a probe report by tying the file readers and parsers to one set of
 * source paths. CollectReport reads CPU clocks, and it reads memory facts when either memory group
 * is wanted. ReadMemoryFacts joins device records, SPD timings and a channel count. Device records
 * come from the first source that yields them: the DMI table file, then a dmidecode dump written
 * into work_dir, then a udev record. ProbeSources::UnderRoot rebases every path, so the same flow
 * can run against another root directory.
 */
#include "korvex/probe/collect.h"

#include "korvex/platform/files.h"
#include "korvex/platform/process.h"
#include "korvex/probe/file_text.h"
#include "korvex/probe/udev_memory.h"
#include "korvex/text.h"

#include <system_error>
#include <unistd.h>

namespace korvex::probe {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDumpName = "cpuidkvx.dmi";
constexpr auto kDmidecodeLimit = std::chrono::seconds(10);

// Only the first executable program is run. If its run or its dump read fails, the result is empty
// and later programs are not tried.
std::vector<MemoryDevice> DevicesFromDmidecode(const ProbeSources& sources, const fs::path& work_dir)
{
    for (const auto& program : sources.dmidecode_programs) {
        if (access(program.c_str(), X_OK) != 0) continue;
        const fs::path dump = work_dir / kDumpName;
        // The dump is removed before the run so a leftover file cannot be read as fresh output. It
        // is removed again afterwards so nothing stays in work_dir.
        platform::RemoveQuietly(dump);
        // The dump is read from work_dir / kDumpName, so this relies on the program writing its
        // relative file name inside work_dir.
        const auto result = platform::RunAndWait(program, {"--dump-bin", kDumpName}, work_dir, kDmidecodeLimit);
        const auto bytes = result.ExitedCleanly() ? ReadFileBytes(dump) : std::nullopt;
        platform::RemoveQuietly(dump);
        if (bytes) return ParseMemoryDevices(TableFromDump(*bytes));
        return {};
    }
    return {};
}

bool IsSpdEeprom(const fs::path& device_dir, const std::string& driver)
{
    // Devices under drivers other than at24 are taken as SPD. at24 devices count only when their
    // name file reads "spd" after trimming.
    if (driver != "at24") return true;
    const auto name = platform::ReadWholeFile(device_dir / "name");
    return name && Trim(*name) == "spd";
}

}  // namespace

ProbeSources ProbeSources::UnderRoot(const fs::path& root)
{
    // relative_path drops the leading root, so with root "/tmp/r" the source "/sys/x" becomes
    // "/tmp/r/sys/x".
    const auto under = [&root](const fs::path& path) { return root / path.relative_path(); };
    ProbeSources sources;
    for (auto* path : {&sources.cpuinfo, &sources.cpu_sys_dir, &sources.dmi_table, &sources.i2c_drivers_dir,
                       &sources.edac_mc_dir, &sources.udev_dmi_record})
        *path = under(*path);
    for (auto& program : sources.dmidecode_programs) program = under(program);
    return sources;
}

std::vector<MemoryDevice> ReadMemoryDevices(const ProbeSources& sources, const fs::path& work_dir)
{
    std::error_code error;
    // An error from exists counts as absent. If the table exists but cannot be read, control falls
    // through to the udev record. If it can be read, its parse result is returned even when empty.
    if (fs::exists(sources.dmi_table, error)) {
        if (const auto table = ReadFileBytes(sources.dmi_table)) return ParseMemoryDevices(*table);
    } else if (auto devices = DevicesFromDmidecode(sources, work_dir); !devices.empty()) {
        return devices;
    }
    const auto record = platform::ReadWholeFile(sources.udev_dmi_record);
    return record ? ParseUdevMemoryDevices(*record) : std::vector<MemoryDevice>{};
}

std::vector<SpdTimings> ReadSpdTimings(const fs::path& i2c_drivers_dir)
{
    std::vector<SpdTimings> timings;
    for (const std::string driver : {"ee1004", "spd5118", "at24"}) {
        std::error_code error;
        // A missing driver directory sets error and gives an empty iteration, so absent drivers
        // are skipped without throwing.
        for (const auto& entry : fs::directory_iterator(i2c_drivers_dir / driver, error)) {
            const auto eeprom = entry.path() / "eeprom";
            if (!IsSpdEeprom(entry.path(), driver)) continue;
            // At most 1024 bytes are read from each EEPROM.
            const auto bytes = ReadFileBytes(eeprom, 1024);
            if (!bytes) continue;
            if (auto decoded = DecodeSpd(*bytes)) timings.push_back(*decoded);
        }
    }
    return timings;
}

MemoryFacts ReadMemoryFacts(const ProbeSources& sources, const fs::path& work_dir)
{
    const auto devices = ReadMemoryDevices(sources, work_dir);
    // The EDAC count is preferred. Locator parsing is used only when EDAC yields no channels.
    auto channels = ChannelsFromEdac(sources.edac_mc_dir);
    if (!channels) channels = ChannelsFromLocators(devices);
    return CombineMemoryFacts(devices, ReadSpdTimings(sources.i2c_drivers_dir), channels);
}

ProbeReport CollectReport(const ProbeSources& sources, const ProbeOptions& options, const fs::path& work_dir)
{
    ProbeReport report;
    if (options.Wants("CPU")) report.cpus = ReadCpuClocks(sources.cpuinfo, sources.cpu_sys_dir);
    if (options.Wants("MCH") || options.Wants("DIM")) report.memory = ReadMemoryFacts(sources, work_dir);
    return report;
}

}  // namespace korvex::probe
