#include "korvex/probe/file_text.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace korvex::probe {

std::optional<std::string> ReadFileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& path, std::size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    char buffer[4096];
    while (bytes.size() < limit) {
        in.read(buffer, sizeof buffer);
        if (in.gcount() <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
    if (in.bad()) return std::nullopt;
    if (bytes.size() > limit) bytes.resize(limit);
    return bytes;
}

std::string_view TrimView(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
    return text;
}

}  // namespace korvex::probe
