// Memory devices (SMBIOS structure type 17) from a raw SMBIOS table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::probe {

struct MemoryDevice {
    std::string locator;
    std::string bank_locator;
    std::optional<std::uint64_t> size_mb;  // empty when the size is unknown
    std::uint8_t type_code = 0;
    std::uint32_t speed = 0;               // MT/s, 0 when unknown
    std::uint32_t configured_speed = 0;    // MT/s, 0 when unknown
};

// The installed memory devices of a table (empty slots left out).
std::vector<MemoryDevice> ParseMemoryDevices(std::span<const std::uint8_t> table);

// The table inside a dump that starts with an entry point ("_SM3_", "_SM_" or
// "_DMI_") whose table address is an offset into the dump, as dmidecode --dump-bin
// writes it. Empty when the dump has no usable entry point.
std::span<const std::uint8_t> TableFromDump(std::span<const std::uint8_t> dump);

// "DDR4", "SDRAM", ... for a memory type code; empty for codes that name no
// memory technology (other, unknown, reserved).
std::string_view MemoryTypeName(std::uint8_t type_code);

}  // namespace korvex::probe
