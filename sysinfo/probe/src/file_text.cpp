/*
 * Reads a file as raw bytes, stopping at a byte limit.
 */
#include "korvex/probe/file_text.h"

#include <fstream>

namespace korvex::probe {

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path, std::size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    char buffer[4096];
    // Whole 4096-byte chunks are read, so the last read can pass the limit; the resize below cuts
    // it back. End of file is normal, and only a stream error (bad) yields nullopt.
    while (bytes.size() < limit) {
        in.read(buffer, sizeof buffer);
        if (in.gcount() <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
    if (in.bad()) return std::nullopt;
    if (bytes.size() > limit) bytes.resize(limit);
    return bytes;
}

}  // namespace korvex::probe
