/*
 * Reads general Linux system facts: the OS name from an os-release file, the processor brand from
 * cpuinfo, the kernel release and 64-bit status from uname, and whether any power supply is a
 * battery. ReadSystemFacts calls each helper once and fills one SystemFacts. The helpers take text
 * or paths, so they can be given other inputs.
 */
#include "korvex/sysinfo/linux_os.h"

#include "korvex/platform/files.h"
#include "korvex/platform/memory.h"
#include "korvex/platform/processors.h"
#include "korvex/text.h"

#include <sstream>
#include <sys/utsname.h>
#include <system_error>

namespace korvex::sysinfo {

namespace {

// Shell-style value of an os-release assignment: quoted with " or ', backslash escapes.
std::string Unquote(std::string_view value)
{
    // Unquoted values are returned as they stand.
    if (value.empty() || (value.front() != '"' && value.front() != '\'')) return std::string(value);
    const char quote = value.front();
    std::string out;
    // Reading stops at the closing quote, or at the end if the quote is never closed. Any text
    // after the closing quote is dropped.
    for (std::size_t i = 1; i < value.size() && value[i] != quote; ++i) {
        // Backslash escapes apply only inside double quotes, so "My \"OS\"" gives My "OS", while
        // single-quoted text keeps its backslashes.
        if (value[i] == '\\' && quote == '"' && i + 1 < value.size()) ++i;
        out.push_back(value[i]);
    }
    return out;
}

}  // namespace

std::optional<std::string> PrettyNameFromOsRelease(std::string_view text)
{
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        const std::string trimmed = Trim(line);
        constexpr std::string_view kKey = "PRETTY_NAME=";
        if (trimmed.rfind(kKey, 0) != 0) continue;
        std::string name = Trim(Unquote(std::string_view(trimmed).substr(kKey.size())));
        // An empty PRETTY_NAME is skipped, so a later non-empty one can still be used.
        if (!name.empty()) return name;
    }
    return std::nullopt;
}

std::string OsVersionText(std::initializer_list<std::filesystem::path> candidates)
{
    for (const auto& path : candidates) {
        const auto text = platform::ReadWholeFile(path);
        if (!text) continue;
        // The first readable file decides. If it lacks a usable PRETTY_NAME, "Linux" is returned
        // without trying later candidates.
        return PrettyNameFromOsRelease(*text).value_or("Linux");
    }
    return "Linux";
}

std::string ProcessorBrandFromCpuInfo(std::string_view cpuinfo_text)
{
    std::istringstream lines{std::string(cpuinfo_text)};
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        // Only the first model name line is used, so a system with mixed cores reports the first
        // CPU's brand.
        if (colon == std::string::npos || Trim(std::string_view(line).substr(0, colon)) != "model name") continue;
        return Trim(std::string_view(line).substr(colon + 1));
    }
    return {};
}

bool Is64BitSystem(std::string_view machine, unsigned pointer_bits)
{
    // Both the kernel machine name and this build's pointer width must show 64 bits, so "x86_64"
    // with 32-bit pointers gives false.
    const bool kernel64 = Contains(machine, "64") || machine == "s390x" || machine == "alpha";
    return kernel64 && pointer_bits == 64;
}

bool HasBattery(const std::filesystem::path& power_supply_dir)
{
    std::error_code error;
    // A missing directory gives an empty iteration, and the result is false.
    for (const auto& entry : std::filesystem::directory_iterator(power_supply_dir, error)) {
        const auto type = platform::ReadWholeFile(entry.path() / "type");
        if (type && Trim(*type) == "Battery") return true;
    }
    return false;
}

SystemFacts ReadSystemFacts(const LinuxSources& sources)
{
    SystemFacts facts;
    facts.processor_brand = ProcessorBrandFromCpuInfo(platform::ReadWholeFile(sources.cpuinfo).value_or(""));
    facts.processor_count = static_cast<unsigned>(platform::LogicalProcessorCount());
    facts.total_memory_bytes = platform::TotalMemoryBytes();
    facts.os_version_text = OsVersionText({sources.os_release, sources.os_release_fallback});
    utsname names{};
    // If uname fails, service_pack_slot and is_64bit keep their defaults.
    if (uname(&names) == 0) {
        // The kernel release string is stored in service_pack_slot.
        facts.service_pack_slot = names.release;
        facts.is_64bit = Is64BitSystem(names.machine, sizeof(void*) * 8);
    }
    facts.portable = HasBattery(sources.power_supply);
    return facts;
}

}  // namespace korvex::sysinfo
