/*
 * Extracts memory device records from a raw SMBIOS table. TableFromDump finds the table inside a
 * dump by reading the entry point at its start. ParseMemoryDevices then walks the structures, each
 * a formatted area followed by a string set that ends in a double NUL. Every type 17 structure
 * goes to ParseDevice, which reads size, locators, type code and speeds at fixed offsets.
 * MemoryTypeName maps the type code to the name used elsewhere.
 */
#include "korvex/probe/smbios.h"

#include <algorithm>
#include <cstring>

namespace korvex::probe {

namespace {

constexpr std::uint8_t kMemoryDeviceType = 17;
constexpr std::uint8_t kEndOfTableType = 127;

// Reads little-endian with no bounds check, so callers must ensure at + 1 lies inside s.
std::uint16_t Word(std::span<const std::uint8_t> s, std::size_t at) { return static_cast<std::uint16_t>(s[at] | s[at + 1] << 8); }

std::uint32_t DWord(std::span<const std::uint8_t> s, std::size_t at)
{
    return static_cast<std::uint32_t>(Word(s, at)) | static_cast<std::uint32_t>(Word(s, at + 2)) << 16;
}

std::uint64_t QWord(std::span<const std::uint8_t> s, std::size_t at)
{
    return static_cast<std::uint64_t>(DWord(s, at)) | static_cast<std::uint64_t>(DWord(s, at + 4)) << 32;
}

// The n-th (from 1) string of the strings area; empty for 0 or a missing string.
std::string StringAt(std::span<const std::uint8_t> strings, std::uint8_t n)
{
    std::size_t pos = 0;
    // The strings are NUL-terminated and follow one another. An empty string marks the end of the
    // set, so a missing index comes out empty, and strnlen keeps the scan inside the span.
    for (std::uint8_t i = 1; n != 0 && pos < strings.size(); ++i) {
        const auto* begin = strings.data() + pos;
        const auto length = strnlen(reinterpret_cast<const char*>(begin), strings.size() - pos);
        if (length == 0) break;
        if (i == n) {
            std::string text(reinterpret_cast<const char*>(begin), length);
            const auto last = text.find_last_not_of(' ');
            // Trailing spaces are trimmed, and a string of only spaces gives empty.
            return last == std::string::npos ? std::string() : text.substr(0, last + 1);
        }
        pos += length + 1;
    }
    return {};
}

std::optional<std::uint64_t> DeviceSizeMb(std::span<const std::uint8_t> s)
{
    const std::uint16_t size = Word(s, 0x0C);
    // 0xFFFF means the size is unknown.
    if (size == 0xFFFF) return std::nullopt;
    // 0x7FFF defers to the 32-bit extended size at 0x1C, which is already in MB, with its top bit
    // masked. A structure too short to hold that field gives nullopt.
    if (size == 0x7FFF) {
        if (s.size() < 0x20) return std::nullopt;
        return DWord(s, 0x1C) & 0x7FFFFFFF;
    }
    // Bit 15 marks a size in KB, which is rounded down to MB. For example, 0x8200 is 512 KB and
    // gives 0.
    if (size & 0x8000) return (size & 0x7FFFu) / 1024u;
    return size;
}

std::uint32_t Speed(std::span<const std::uint8_t> s, std::size_t at, std::size_t extended_at)
{
    if (s.size() < at + 2) return 0;
    const std::uint16_t speed = Word(s, at);
    // 0xFFFF defers to the extended 32-bit speed. A field beyond the end of the structure reads as
    // 0, meaning unknown.
    if (speed != 0xFFFF) return speed;
    return s.size() >= extended_at + 4 ? DWord(s, extended_at) & 0x7FFFFFFF : 0;
}

std::optional<MemoryDevice> ParseDevice(std::span<const std::uint8_t> formatted, std::span<const std::uint8_t> strings)
{
    // 0x15 bytes cover the fields read here directly. Speed checks its own bounds for the later
    // speed fields.
    if (formatted.size() < 0x15) return std::nullopt;
    if (Word(formatted, 0x0C) == 0) return std::nullopt;  // empty slot
    MemoryDevice device;
    device.size_mb = DeviceSizeMb(formatted);
    device.locator = StringAt(strings, formatted[0x10]);
    device.bank_locator = StringAt(strings, formatted[0x11]);
    device.type_code = formatted[0x12];
    device.speed = Speed(formatted, 0x15, 0x54);
    device.configured_speed = Speed(formatted, 0x20, 0x58);
    return device;
}

}  // namespace

std::vector<MemoryDevice> ParseMemoryDevices(std::span<const std::uint8_t> table)
{
    std::vector<MemoryDevice> devices;
    std::size_t pos = 0;
    // A 4-byte header must remain. A length under 4, or one that runs past the table end, stops
    // the walk.
    while (pos + 4 <= table.size()) {
        const std::uint8_t type = table[pos];
        const std::uint8_t length = table[pos + 1];
        if (length < 4 || pos + length > table.size()) break;
        std::size_t end = pos + length;
        while (end + 1 < table.size() && !(table[end] == 0 && table[end + 1] == 0)) ++end;
        const auto strings = table.subspan(pos + length, std::min(end + 1, table.size()) - (pos + length));
        if (type == kMemoryDeviceType)
            if (auto device = ParseDevice(table.subspan(pos, length), strings)) devices.push_back(*device);
        // Type 127 ends the table even if bytes remain.
        if (type == kEndOfTableType) break;
        // Skipping to end + 2 steps over both zero bytes to the next header.
        pos = end + 2;
    }
    return devices;
}

std::span<const std::uint8_t> TableFromDump(std::span<const std::uint8_t> dump)
{
    auto starts = [&](const char* anchor) {
        const auto n = std::strlen(anchor);
        return dump.size() >= n && std::memcmp(dump.data(), anchor, n) == 0;
    };
    std::uint64_t address = 0;
    std::uint64_t length = 0;
    // The anchor picks the entry point format. The 64-bit format stores a 32-bit maximum length
    // and a 64-bit address; the older formats store a 16-bit length and a 32-bit address.
    if (starts("_SM3_") && dump.size() >= 0x18) {
        length = DWord(dump, 0x0C);
        address = QWord(dump, 0x10);
    } else if (starts("_SM_") && dump.size() >= 0x1F) {
        length = Word(dump, 0x16);
        address = DWord(dump, 0x18);
    } else if (starts("_DMI_") && dump.size() >= 0x0F) {
        length = Word(dump, 0x06);
        address = DWord(dump, 0x08);
    } else {
        return {};
    }
    // The address is treated as an offset into the dump. An address beyond the dump gives an empty
    // span, and the length is cut to the bytes present.
    if (address >= dump.size()) return {};
    return dump.subspan(address, std::min<std::uint64_t>(length, dump.size() - address));
}

std::string_view MemoryTypeName(std::uint8_t type_code)
{
    switch (type_code) {
    case 0x03: return "DRAM";
    case 0x0F: return "SDRAM";
    case 0x11: return "RDRAM";
    case 0x12: return "DDR";
    case 0x13: return "DDR2";
    case 0x14: return "DDR2";  // FB-DIMM
    case 0x18: return "DDR3";
    case 0x1A: return "DDR4";
    case 0x1B: return "LPDDR";
    case 0x1C: return "LPDDR2";
    case 0x1D: return "LPDDR3";
    case 0x1E: return "LPDDR4";
    case 0x20: return "HBM";
    case 0x21: return "HBM2";
    case 0x22: return "DDR5";
    case 0x23: return "LPDDR5";
    case 0x24: return "HBM3";
    // Unlisted codes give an empty view, which callers treat as an unknown type.
    default: return {};
    }
}

}  // namespace korvex::probe
