// The header lines shortened to their label, measured here in characters.
#include <gtest/gtest.h>

#include <string>

#include "korvex/window/window_texts.h"

namespace korvex::window {
namespace {

// At most `limit` characters (an ellipsis counts as one).
LineFits AtMost(std::size_t limit)
{
    // Returns a LineFits that measures a line in characters rather than pixels, accepting it when
    // the count is at most the limit.
    return [limit](std::string_view line) {
        std::size_t characters = 0;
        // Counts every byte except the UTF-8 continuation bytes (10xxxxxx), so each character
        // counts once. The three-byte ellipsis counts as 1, and "Système" is 8 bytes but 7
        // characters.
        for (const char c : line) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return characters <= limit;
    };
}

// A full header line, the character limit, and the line expected back.
struct FitCase {
    const char* line;
    std::size_t limit;
    const char* shown;
};

// The cases show the order. A line that fits stays whole. Next the kernel release is cut back to
// its numbered part, for example 6.1.0-28-cloud-amd64 becomes 6.1.0-28 and 6.9.7-x64v3-xanmod1
// becomes 6.9.7. Only then is the name cut with an ellipsis.
TEST(FitOsLine, KeepsWhatFitsThenCutsTheKernelFlavourThenTheName)
{
    const FitCase cases[] = {
        {"Debian GNU/Linux 12 , 6.1.0-28-cloud-amd64 , 64bit , Desktop system", 80,
         "Debian GNU/Linux 12 , 6.1.0-28-cloud-amd64 , 64bit , Desktop system"},
        {"Debian GNU/Linux 12 , 6.1.0-28-cloud-amd64 , 64bit , Desktop system", 60,
         "Debian GNU/Linux 12 , 6.1.0-28 , 64bit , Desktop system"},
        {"Fedora Linux 40 , 6.11.5-200.fc40.x86_64 , 64bit , Portable system", 60,
         "Fedora Linux 40 , 6.11.5-200 , 64bit , Portable system"},
        {"Arch Linux , 6.9.7-x64v3-xanmod1 , 64bit , Desktop system", 50, "Arch Linux , 6.9.7 , 64bit , Desktop system"},
        {"Debian GNU/Linux 12 , 6.1.0-28-cloud-amd64 , 64bit , Desktop system", 50,
         "Debian GNU/Li\u2026 , 6.1.0-28 , 64bit , Desktop system"},
        // A kernel release without version numbers stays; the name gives way.
        {"Some OS , custom-kernel , 64bit , ** system", 40, "Som\u2026 , custom-kernel , 64bit , ** system"},
        // Nothing fits: the line after the kernel step, never an empty name.
        {"Debian GNU/Linux 12 , 6.1.0-28-cloud-amd64 , 64bit , Desktop system", 10,
         "Debian GNU/Linux 12 , 6.1.0-28 , 64bit , Desktop system"},
    };
    // Each failure reports the input line and its limit.
    for (const auto& c : cases) EXPECT_EQ(FitOsLine(c.line, AtMost(c.limit)), c.shown) << c.line << " in " << c.limit;
}

// Cut at 42, the name keeps the 10 characters "Système Ün" plus the ellipsis, and the rest of the
// line is 31 characters: 11 + 31 = 42.
TEST(FitOsLine, CutsANameBetweenCharactersNotInsideOne)
{
    EXPECT_EQ(FitOsLine("Système Ünïx , 6.1 , 64bit , Desktop system", AtMost(42)),
              "Système Ün\u2026 , 6.1 , 64bit , Desktop system");
}

// In these cases only the processor name is cut, and the cores and clock part is kept. A line with
// nothing to cut comes back whole even when it is over the limit, as the limit-5 case shows.
TEST(FitCpuLine, CutsTheProcessorNameAndKeepsCoresAndClock)
{
    const FitCase cases[] = {
        {"Intel Core i7-8700K (12 cores) , 4700 MHz", 60, "Intel Core i7-8700K (12 cores) , 4700 MHz"},
        {"AMD Ryzen 5 PRO 4650G with Radeon Graphics (12 cores) , 4275 MHz", 50,
         "AMD Ryzen 5 PRO 4650G with\u2026 (12 cores) , 4275 MHz"},
        {"** (4 cores) , ** MHz", 5, "** (4 cores) , ** MHz"},
    };
    for (const auto& c : cases) EXPECT_EQ(FitCpuLine(c.line, AtMost(c.limit)), c.shown) << c.line << " in " << c.limit;
}

// The rate in parentheses is dropped only when the line is over the limit. Nothing more is
// removed, even when the result still does not fit, as the limit-20 case shows.
TEST(FitMemoryLine, DropsOnlyTheDataRateAndOnlyWhenNeeded)
{
    const FitCase cases[] = {
        {"DDR3-800 (1600) MHz , 2-Channel (5-5-5-18) , 4097 MByte", 60,
         "DDR3-800 (1600) MHz , 2-Channel (5-5-5-18) , 4097 MByte"},
        {"DDR3-800 (1600) MHz , 2-Channel (5-5-5-18) , 4097 MByte", 50, "DDR3-800 MHz , 2-Channel (5-5-5-18) , 4097 MByte"},
        {"DDR3-800 (1600) MHz , 2-Channel (5-5-5-18) , 4097 MByte", 20, "DDR3-800 MHz , 2-Channel (5-5-5-18) , 4097 MByte"},
        {"**-** (**) MHz , **-Channel (**-**-**-**) , 4097 MByte", 40, "**-** MHz , **-Channel (**-**-**-**) , 4097 MByte"},
    };
    for (const auto& c : cases) EXPECT_EQ(FitMemoryLine(c.line, AtMost(c.limit)), c.shown) << c.line << " in " << c.limit;
}

}  // namespace
}  // namespace korvex::window
