// The memory facts the report carries, combined from SMBIOS, SPD and EDAC.
#pragma once

#include "korvex/probe/smbios.h"
#include "korvex/probe/spd.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::probe {

struct MemoryModule {
    std::string locator;
    std::optional<std::uint64_t> size_mb;
    std::string type;
    std::uint32_t speed = 0;  // MT/s, 0 when unknown
};

struct MemoryFacts {
    std::string type;                   // empty when unknown
    std::uint32_t data_rate = 0;        // MT/s the memory runs at, 0 when unknown
    std::optional<int> channels;
    std::optional<TimingCycles> timings;
    std::vector<MemoryModule> modules;

    bool Known() const { return !type.empty() || data_rate != 0 || channels || timings || !modules.empty(); }
};

// The channel a module sits in, from its SMBIOS locators ("ChannelA-DIMM0",
// "P0 CHANNEL B", "DIMM_A1"), prefixed by its controller number where the
// locators name one ("Controller1-ChannelA-DIMM0" gives "1/A"); nothing when they do not say.
std::optional<std::string> ChannelOfLocator(std::string_view locator, std::string_view bank_locator);

// Distinct channels of the populated devices; nothing when one of them cannot be placed.
std::optional<int> ChannelsFromLocators(const std::vector<MemoryDevice>& devices);

// Distinct populated (controller, channel) pairs under an EDAC "mc" directory.
std::optional<int> ChannelsFromEdac(const std::filesystem::path& edac_mc_dir);

// Type and speed from SMBIOS first, SPD where SMBIOS is silent; timings from SPD
// (the slowest module) at the speed the memory runs at.
MemoryFacts CombineMemoryFacts(const std::vector<MemoryDevice>& devices, const std::vector<SpdTimings>& spds,
                               std::optional<int> channels);

}  // namespace korvex::probe
