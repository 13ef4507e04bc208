// Checksums of the large sizes (4M to 32M; more via KORVEX_LONG_SIZES, e.g. "64M 128M 256M").
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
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

// The same two blocks on 1 and on 2 threads strip the same factors, so the gcd time keeps its share of the series time;
// a process-wide clock around each strip would also count the other thread
// and double it.  Shares rather than
// seconds, since a busy host stretches every CPU time alike.  Runs alternate;
// the smallest share of each side is compared within a generous factor.
TEST(EngineLong, GcdTimeCountsEachStripOnce)
{
    double one = 1e9, two = 1e9;
    for (int round = 0; round < 2; ++round) {
        for (int threads : {1, 2}) {
            const auto texts = RunEngine(16777216, "none", 2, {}, threads).texts;
            const double share = CpuSeconds(texts, "gcd     ") / CpuSeconds(texts, "\nbs      ");
            (threads == 1 ? one : two) = std::min(threads == 1 ? one : two, share);
        }
    }
    ASSERT_GT(one, 0.0);
    EXPECT_LT(two, 1.5 * one) << "gcd share of the series: 1 thread " << one << ", 2 threads " << two;
    EXPECT_GT(two, one / 1.5) << "gcd share of the series: 1 thread " << one << ", 2 threads " << two;
}

}  // namespace
}  // namespace korvex::test
