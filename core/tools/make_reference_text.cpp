// Build step: computes pi with the engine and writes the reference text that stands
// in for raw digit files: "\r\n3." + 131073 decimals + "...". The leading decimals
// are checked against the known checksum of a correct 128K text digit file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

#include "korvex/checksum.h"
#include "korvex/platform/files.h"
#include "korvex_engine.h"

namespace {

constexpr std::size_t kDecimals = 131073;
// Extra digits keep rounding of the last places away from the decimals we keep.
constexpr std::int32_t kComputedDigits = kDecimals + 64;
// A correct 128K text file starts " 3." and its first 131072 bytes have this CRC.
constexpr std::size_t kChecksummedBytes = 131072;
constexpr std::uint32_t kExpected128KCrc = 0x64830ec6;

std::int32_t Continue(const char*) { return 1; }

std::string ComputeDecimals(const std::filesystem::path& scratch)
{
    calcpi(kComputedDigits, scratch.c_str(), 1, &Continue);
    const std::string file = korvex::platform::ReadWholeFile(scratch).value_or("");
    std::filesystem::remove(scratch);
    if (!file.starts_with(" 3.") || file.size() < 3 + kDecimals)
        throw std::runtime_error("the engine wrote no usable digit file");
    return file.substr(3, kDecimals);
}

std::uint32_t TextFileCrc(const std::string& decimals)
{
    const std::string head = " 3." + decimals.substr(0, kChecksummedBytes - 3);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : head) crc = korvex::UpdateCrc(c, crc);
    return ~crc;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_reference_text OUTPUT\n";
        return 2;
    }
    const std::filesystem::path output(argv[1]);
    try {
        auto scratch = output;
        scratch += ".digits." + std::to_string(getpid());
        const std::string decimals = ComputeDecimals(scratch);
        if (decimals.find_first_not_of("0123456789") != std::string::npos || TextFileCrc(decimals) != kExpected128KCrc)
            throw std::runtime_error("the engine's digits do not match the 128K checksum");
        auto partial = output;
        partial += ".part";
        {
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out << "\r\n3." << decimals << "...";
            if (!out.flush()) throw std::runtime_error("cannot write " + partial.string());
        }
        std::filesystem::rename(partial, output);
    } catch (const std::exception& e) {
        std::cerr << "make_reference_text: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
