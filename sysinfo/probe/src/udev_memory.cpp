/*
 * Parses a udev property record for memory devices into MemoryDevice entries. Lines of the form
 * E:MEMORY_DEVICE_<slot>_<KEY>=<value> are grouped by slot. Each slot not marked absent is
 * converted by DeviceOf, which reads locators, size, type name and speeds.
 */
#include "korvex/probe/udev_memory.h"

#include "korvex/text.h"

#include <charconv>
#include <map>
#include <string>

namespace korvex::probe {

namespace {

constexpr std::string_view kDevicePrefix = "E:MEMORY_DEVICE_";

using Fields = std::map<std::string, std::string, std::less<>>;

// Any parse error or trailing text gives 0, as does a missing field, so 0 means unknown.
template <typename Number>
Number ToNumber(std::string_view text)
{
    Number value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() ? value : 0;
}

std::string_view Field(const Fields& fields, std::string_view name)
{
    const auto found = fields.find(name);
    return found == fields.end() ? std::string_view() : std::string_view(found->second);
}

// The SMBIOS code of a type name as udev writes it ("DDR4", "DDR2 FB-DIMM");
// 0 for names that are no memory technology ("Unknown", "<OUT OF SPEC>").
std::uint8_t TypeCode(std::string_view name)
{
    // Only the first word counts, so "DDR2 FB-DIMM" is looked up as "DDR2".
    name = name.substr(0, name.find(' '));
    if (name.empty()) return 0;
    // Looks the name up in reverse through MemoryTypeName. The lowest matching code wins, so
    // "DDR2" gives 0x13.
    for (unsigned code = 1; code <= 0xFF; ++code)
        if (MemoryTypeName(static_cast<std::uint8_t>(code)) == name) return static_cast<std::uint8_t>(code);
    return 0;
}

MemoryDevice DeviceOf(const Fields& fields)
{
    MemoryDevice device;
    device.locator = Trim(Field(fields, "LOCATOR"));
    device.bank_locator = Trim(Field(fields, "BANK_LOCATOR"));
    if (const auto bytes = ToNumber<std::uint64_t>(Field(fields, "SIZE")); bytes != 0)
        device.size_mb = bytes >> 20;
    device.type_code = TypeCode(Field(fields, "TYPE"));
    device.speed = ToNumber<std::uint32_t>(Field(fields, "SPEED_MTS"));
    device.configured_speed = ToNumber<std::uint32_t>(Field(fields, "CONFIGURED_SPEED_MTS"));
    return device;
}

}  // namespace

std::vector<MemoryDevice> ParseUdevMemoryDevices(std::string_view record)
{
    // std::map keeps slots in ascending numeric order. If a key repeats within one slot, the last
    // value is kept.
    std::map<unsigned, Fields> slots;
    while (!record.empty()) {
        const auto end = record.find('\n');
        std::string_view line = record.substr(0, end);
        // A last line without a newline is still read.
        record.remove_prefix(end == std::string_view::npos ? record.size() : end + 1);
        if (!line.starts_with(kDevicePrefix)) continue;
        line.remove_prefix(kDevicePrefix.size());
        unsigned slot = 0;
        const auto [rest, ec] = std::from_chars(line.data(), line.data() + line.size(), slot);
        const auto equals = line.find('=');
        // For example, "E:MEMORY_DEVICE_0_LOCATOR=DIMM A1" gives slot 0, key LOCATOR and value
        // "DIMM A1". A line is dropped if its slot number is not followed by '_' or if it has no
        // '='.
        if (ec != std::errc{} || rest == line.data() + line.size() || *rest != '_' || equals == std::string_view::npos)
            continue;
        const auto key_start = static_cast<std::size_t>(rest - line.data()) + 1;
        if (equals < key_start) continue;
        slots[slot][std::string(line.substr(key_start, equals - key_start))] = std::string(line.substr(equals + 1));
    }
    std::vector<MemoryDevice> devices;
    for (const auto& [slot, fields] : slots)
        if (Field(fields, "PRESENT") != "0") devices.push_back(DeviceOf(fields));
    return devices;
}

}  // namespace korvex::probe
