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

}  // namespace
}  // namespace korvex::test
