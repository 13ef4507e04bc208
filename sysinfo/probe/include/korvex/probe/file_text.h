// Small file reads for the probe's sources.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::probe {

// The whole file as text, or nothing when it cannot be read.
std::optional<std::string> ReadFileText(const std::filesystem::path& path);

// The whole file as bytes (at most `limit`), or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path,
                                                       std::size_t limit = 1 << 20);

std::string_view TrimView(std::string_view text);

}  // namespace korvex::probe
