// Bounded binary reads for the probe's sources (SMBIOS tables, SPD EEPROMs).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace korvex::probe {

// The whole file as bytes (at most `limit`), or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path,
                                                       std::size_t limit = 1 << 20);

}  // namespace korvex::probe
