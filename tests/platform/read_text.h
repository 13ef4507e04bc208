// The whole content of a file, for the platform suites' checks.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace korvex::platform::test {

inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace korvex::platform::test
