// Digit files against the table of known checksums, and against pi as MPFR computes it.
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <string>

#include "engine_recorder.h"
#include "korvex/checksum.h"
#include "korvex/digit_sizes.h"

namespace korvex::test {
namespace {

struct SizeRun {
    const char* label;
    int threads;
    int cores;
};

class EngineDigits : public ::testing::TestWithParam<SizeRun> {};

TEST_P(EngineDigits, FileHasTheKnownChecksum)
{
    const auto& c = GetParam();
    const auto size = FindDigitSize(c.label);
    ASSERT_TRUE(size);
    ScratchDir dir;
    const auto path = dir.Path() / (size->digits > kRawDigitThreshold ? "digits.RAW" : "digits.txt");
    RunEngine(size->digits, path.string(), c.cores, {}, c.threads);
    const std::string crc = FileCrc32(path);
    std::string lower;
    for (char ch : crc) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    EXPECT_EQ(lower, ExpectedChecksum(c.label));
    EXPECT_EQ(ValidityText(lower, size->entry), " ( Valid )");
}

std::vector<SizeRun> AllSmallRuns()
{
    std::vector<SizeRun> runs;
    for (const char* label : {"128K", "256K", "512K", "1M", "2M"})
        for (int threads : {1, 2})
            for (int cores : {1, 2, 3, 4}) runs.push_back({label, threads, cores});
    return runs;
}

INSTANTIATE_TEST_SUITE_P(SmallSizes, EngineDigits, ::testing::ValuesIn(AllSmallRuns()),
                         [](const auto& info) {
                             return std::string(info.param.label) + "_threads" + std::to_string(info.param.threads) +
                                    "_cores" + std::to_string(info.param.cores);
                         });

// Decimal digits "31415..." of pi, `count` of them, from MPFR.
std::string MpfrPiDigits(long count)
{
    mpfr_t pi;
    mpfr_init2(pi, static_cast<mpfr_prec_t>((count + 20) * 3.33));
    mpfr_const_pi(pi, MPFR_RNDN);
    mpfr_exp_t exponent;
    char* text = mpfr_get_str(nullptr, &exponent, 10, static_cast<size_t>(count), pi, MPFR_RNDZ);
    std::string digits(text);
    mpfr_free_str(text);
    mpfr_clear(pi);
    return digits;
}

// Teams sized as on bigger machines (KORVEX_PROCS): odd counts leave a join
// pass with a member short, big ones split products several levels deep, join
// side by side and give the root a team; the digits stay right.
TEST(EngineDigits, TeamsOfBigMachinesGiveTheKnownChecksum)
{
    const std::pair<const char*, int> runs[] = {{"128K", 3}, {"256K", 12}, {"512K", 64}, {"1M", 24}};
    for (const auto& [label, processors] : runs) {
        MachineSizeScope machine(processors);
        const auto size = FindDigitSize(label);
        ASSERT_TRUE(size);
        ScratchDir dir;
        const auto path = dir.Path() / "digits.txt";
        RunEngine(size->digits, path.string(), processors);
        std::string crc = FileCrc32(path);
        for (char& ch : crc) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(crc, ExpectedChecksum(label)) << label << " as " << processors << " processors";
    }
}

TEST(EngineDigitsVsMpfr, TextFileMatchesMpfrDecimals)
{
    const std::int32_t digits = 1048575;
    ScratchDir dir;
    RunEngine(digits, (dir.Path() / "pi.txt").string(), 3, {}, 2);
    const std::string file = FileText(dir.Path() / "pi.txt");
    ASSERT_EQ(file.size(), static_cast<size_t>(digits) + 6);
    EXPECT_EQ(file.substr(0, 3), " 3.");
    EXPECT_EQ(file.substr(file.size() - 2), "  ");
    // All decimals but the last few, which depend on the final rounding.
    const std::string reference = MpfrPiDigits(digits - 3);
    ASSERT_EQ(reference.substr(0, 1), "3");
    EXPECT_EQ(file.substr(3, reference.size() - 1), reference.substr(1));
}

TEST(EngineDigitsVsMpfr, RawFileLayoutAndMantissa)
{
    const std::int32_t digits = 2097151;
    ScratchDir dir;
    RunEngine(digits, (dir.Path() / "pi.RAW").string(), 2, {}, 2);
    const std::string file = FileText(dir.Path() / "pi.RAW");
    ASSERT_EQ(file.size(), 870841u);
    const unsigned char head[] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x49, 0xB1, 0x03,
                                  0x24, 0x3F, 0x6A, 0x88, 0x85, 0xA3, 0x08, 0xD3};
    EXPECT_EQ(file.substr(0, sizeof head), std::string(reinterpret_cast<const char*>(head), sizeof head));

    // The mantissa is pi * 2^(32 * 217708), truncated; compare all but its last 16 bytes.
    mpfr_t pi;
    mpfr_init2(pi, 32 * 217709 + 64);
    mpfr_const_pi(pi, MPFR_RNDZ);
    mpfr_mul_2ui(pi, pi, 32UL * 217708, MPFR_RNDZ);
    mpz_t mantissa;
    mpz_init(mantissa);
    mpfr_get_z(mantissa, pi, MPFR_RNDZ);
    std::string expected(870833, '\0');
    size_t count = 0;
    mpz_export(expected.data(), &count, 1, 1, 1, 0, mantissa);
    ASSERT_EQ(count, 870833u);
    EXPECT_EQ(file.substr(8, 870833 - 16), expected.substr(0, 870833 - 16));
    mpz_clear(mantissa);
    mpfr_clear(pi);
}

}  // namespace
}  // namespace korvex::test
