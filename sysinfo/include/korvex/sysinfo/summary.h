// The header's machine description: processor, memory and OS lines, composed from
// the platform's facts and the probe report.
#pragma once

#include "korvex/sysinfo/report_parser.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korvex::sysinfo {

// What the platform tells about the machine, read once per description.
struct SystemFacts {
    std::string processor_brand;        // brand string as the processor reports it
    unsigned processor_count = 0;       // logical processors online
    std::uint64_t total_memory_bytes = 0;
    std::string os_version_text;        // the OS's long name, before shortening
    std::string kernel_release;         // the OS line's second field (the service pack on Windows)
    bool is_64bit = false;
    bool portable = false;              // the machine runs on a battery
};

// The header's machine lines, for the window and the terminal alike. Reset writes
// the placeholders below before a probe; the OS line is composed only while it
// still shows its placeholder. The description leaves `priority` to the front
// end, which knows the priority it has put in force.
struct HeaderLabels {
    std::string cpu;
    std::string memory;
    std::string os;
    std::string core;      // the logical processor count as text, "4"
    std::string priority;  // as the header names it, "Normal"
    int core_count = 0;    // the logical processor count that `core` shows
};

inline constexpr std::string_view kCpuPlaceholder = "***************";                                     // 15
inline constexpr std::string_view kMemoryPlaceholder = "**************************************************";  // 50
inline constexpr std::string_view kOsPlaceholder = "************************************";                  // 36

// Composes cpu, memory, os (only while it shows kOsPlaceholder) and core.
void RefreshSystemLabels(HeaderLabels& labels, const SystemFacts& facts, const ParsedReport& report);

// The brand string cleaned for the header: trademarks, "CPU", "Processor" and the
// clock suffix go; AMD core-count words become a trailing X2, X3 or X4. "**" when empty.
std::string ProcessorName(std::string_view brand);

// The long OS name shortened: parentheses, architecture and vendor words go,
// "Windows " becomes "Win ".
std::string OsShortName(std::string_view version_text);

// Installed memory in MByte as the header shows it: bytes / 2^20 + 2.001, rounded.
std::string MemorySizeMB(std::uint64_t total_bytes);

// "Desktop" or "Portable"; "**" while the report holds no lines.
std::string MachineKind(const ParsedReport& report, bool portable);

std::string CpuLabel(const SystemFacts& facts, const ParsedReport& report);
std::string MemoryLabel(const SystemFacts& facts, const ParsedReport& report);
std::string OsLabel(const SystemFacts& facts, const ParsedReport& report);

}  // namespace korvex::sysinfo
