// Checksums of the large sizes (4M to 32M; more via KORVEX_LONG_SIZES, e.g. "64M 128M 256M").
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <sstream>

#include "engine_recorder.h"
#include "korvex/checksum.h"
#include "korvex/digit_sizes.h"

namespace korvex::test {
namespace {

std::vector<std::string> LongSizes()
{
    std::vector<std::string> labels = {"4M", "8M", "16M", "32M"};
    if (const char* more = std::getenv("KORVEX_LONG_SIZES")) {
        std::istringstream in(more);
        for (std::string label; in >> label;) labels.push_back(label);
    }
    return labels;
}

TEST(EngineLong, LargeSizesHaveTheKnownChecksum)
{
    for (const auto& label : LongSizes()) {
        const auto size = FindDigitSize(label);
        ASSERT_TRUE(size) << label;
        ScratchDir dir;
        const auto path = dir.Path() / "digits.RAW";
        RunEngine(size->digits, path.string(), omp_get_num_procs());
        std::string crc = FileCrc32(path);
        for (char& ch : crc) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(ValidityText(crc, size->entry), " ( Valid )") << label << " " << crc;
    }
}

// Every size up to 4M as machines of 3 to 64 processors, and 32M as one of 64.
TEST(EngineLong, BigMachinesTeamsGiveTheKnownChecksum)
{
    std::vector<std::pair<std::string, int>> runs;
    for (int processors : {3, 6, 12, 24, 48, 64})
        for (const char* label : {"128K", "256K", "512K", "1M", "2M", "4M"}) runs.emplace_back(label, processors);
    runs.emplace_back("32M", 64);
    for (const auto& [label, processors] : runs) {
        MachineSizeScope machine(processors);
        const auto size = FindDigitSize(label);
        ASSERT_TRUE(size) << label;
        ScratchDir dir;
        const auto path = dir.Path() / (size->digits > kRawDigitThreshold ? "digits.RAW" : "digits.txt");
        RunEngine(size->digits, path.string(), processors);
        std::string crc = FileCrc32(path);
        for (char& ch : crc) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(ValidityText(crc, size->entry), " ( Valid )") << label << " as " << processors << " processors";
    }
}

}  // namespace
}  // namespace korvex::test
