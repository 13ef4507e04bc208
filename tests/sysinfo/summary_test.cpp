/*
 * Tests the summary texts. ProcessorName, OsShortName and MemorySizeMB shorten raw facts, and
 * RefreshSystemLabels fills the header's cpu, memory, os and core fields from SystemFacts and a
 * ParsedReport. One quad-core machine serves as the fixture, both with its report and with an
 * empty one; without the report every report-derived piece reads "**". The os line is composed
 * only while it still equals kOsPlaceholder.
 */
#include "korvex/sysinfo/summary.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace korvex::sysinfo {
namespace {

struct NameCase {
    const char* brand;
    const char* name;
};

void PrintTo(const NameCase& c, std::ostream* os) { testing::PrintName(c.brand, os); }

class ProcessorNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProcessorNameTest, CleansTheBrandString) { EXPECT_EQ(ProcessorName(GetParam().brand), GetParam().name); }

// Trademark marks, "CPU", "Processor" and the clock suffix go. In the AMD cases a core-count
// phrase becomes X2, X3 or X4 after the model, unless the name already has one. Intel names keep
// their other words. Empty or mark-only text gives "**".
INSTANTIATE_TEST_SUITE_P(
    Brands, ProcessorNameTest,
    ::testing::Values(NameCase{"Intel(R) Core(TM)2 Quad CPU    Q6600  @ 2.40GHz", "Intel Core 2 Quad Q6600"},
                      NameCase{"AMD Athlon(tm) 64 X2 Dual Core Processor 4200+", "AMD Athlon 64 4200+ X2"},
                      NameCase{"AMD Phenom(tm) 9550 Quad-Core Processor", "AMD Phenom 9550 X4"},
                      NameCase{"AMD Phenom(tm) II X4 940 Processor", "AMD Phenom II X4 940"},
                      NameCase{"", "**"}, NameCase{"   (TM)  ", "**"},
                      NameCase{"Intel(R) Core(TM)2 Duo Dual Quad CPU E6600", "Intel Core 2 Duo Dual Quad E6600"},
                      NameCase{"AMD Quad Dual Core Processor", "AMD X2"},
                      NameCase{"AMD Athlon II X3 Triple-Core 435", "AMD Athlon II 435 X3"},
                      NameCase{"Intel(R) Xeon(R) Processor", "Intel Xeon"}));

struct OsCase {
    const char* version;
    const char* short_name;
};

void PrintTo(const OsCase& c, std::ostream* os) { testing::PrintName(c.version, os); }

class OsShortNameTest : public ::testing::TestWithParam<OsCase> {};

TEST_P(OsShortNameTest, ShortensTheVersionText)
{
    EXPECT_EQ(OsShortName(GetParam().version), GetParam().short_name);
}

// "Microsoft Windows" and "Windows" become "Win". Edition words, x64/x86, parenthesised tags and
// the trailing space go, except that the x64 Server 2003 Standard case keeps "Edition". The
// non-Windows texts lose only a parenthesised tag.
INSTANTIATE_TEST_SUITE_P(
    Versions, OsShortNameTest,
    ::testing::Values(OsCase{"Microsoft Windows XP Professional ", "Win XP Professional"},
                      OsCase{"Microsoft Windows XP Professional x64 Edition ", "Win XP Professional"},
                      OsCase{"Windows 7 Ultimate Edition x64 ", "Win 7 Ultimate"},
                      OsCase{"Windows Vista Home Premium Edition x86 (SP1 RC1) ", "Win Vista Home Premium"},
                      OsCase{"Microsoft Windows Server 2003 R2 ", "Win Server 2003 R2"},
                      OsCase{"Microsoft Windows Server 2003 Standard x64 Edition", "Win Server 2003 Standard Edition"},
                      OsCase{"Debian GNU/Linux 12 (bookworm)", "Debian GNU/Linux 12"},
                      OsCase{"Ubuntu 22.04.3 LTS", "Ubuntu 22.04.3 LTS"}));

// Bytes over 1048576 plus two: 2147483648 is 2048 so gives 2050, 4293918720 is 4095 so gives 4097,
// and 0 gives 2.
TEST(MemorySizeMB, AddsTwoAndRounds)
{
    EXPECT_EQ(MemorySizeMB(2147483648ull), "2050");
    EXPECT_EQ(MemorySizeMB(4293918720ull), "4097");
    EXPECT_EQ(MemorySizeMB(0), "2");
}

// A 32-bit XP SP3 machine with four cores and 4095 MiB. Portable is left at its default, which the
// desktop label shows is false.
SystemFacts Q6600Facts()
{
    SystemFacts facts;
    facts.processor_brand = "Intel(R) Core(TM)2 Quad CPU    Q6600  @ 2.40GHz";
    facts.processor_count = 4;
    facts.total_memory_bytes = 4293918720ull;
    facts.os_version_text = "Microsoft Windows XP Professional ";
    facts.kernel_release = "SP3";
    facts.is_64bit = false;
    return facts;
}

// An MCH line with DDR2 800 on two channels and 5-5-5-18 timings, plus CPU0 at 2400.
ParsedReport Q6600Report()
{
    return ParsedReport(NormaliseReport({
        "[csv-titles]  [csv]",
        "\"m\",MCH,0,\"c\",\"800 2 DDR2 MHz [x]\",\"RAM CAS Latency\",\"5\",\"RAS Precharge (tRP)\",\"5\","
        "\"RAS to CAS Delay\",\"5\",\"Cycle Time (tRAS)\",\"18\"",
        "\"p\",CPU,0,\"c\",MHZ,\"2400\"",
    }));
}

TEST(SystemLabels, TheExampleMachineWithItsReport)
{
    HeaderLabels labels;
    // Set to the placeholder so that RefreshSystemLabels composes the os line.
    labels.os = kOsPlaceholder;
    RefreshSystemLabels(labels, Q6600Facts(), Q6600Report());
    EXPECT_EQ(labels.cpu, "Intel Core 2 Quad Q6600 (4 cores) , 2400 MHz");
    // Type-clock with the doubled rate in parentheses, then channels with timings, then
    // MemorySizeMB of the facts.
    EXPECT_EQ(labels.memory, "DDR2-400 (800) MHz , 2-Channel (5-5-5-18) , 4097 MByte");
    // The machine kind appears only when the report has lines; the next test shows "**" without
    // it.
    EXPECT_EQ(labels.os, "Win XP Professional , SP3 , 32bit , Desktop system");
    EXPECT_EQ(labels.core, "4");
    EXPECT_EQ(labels.core_count, 4);
}

TEST(SystemLabels, TheExampleMachineWithoutAReport)
{
    HeaderLabels labels;
    labels.os = kOsPlaceholder;
    RefreshSystemLabels(labels, Q6600Facts(), ParsedReport());
    EXPECT_EQ(labels.cpu, "Intel Core 2 Quad Q6600 (4 cores) , ** MHz");
    // Without a report only the size, taken from the facts, stays real.
    EXPECT_EQ(labels.memory, "**-** (**) MHz , **-Channel (**-**-**-**) , 4097 MByte");
    EXPECT_EQ(labels.os, "Win XP Professional , SP3 , 32bit , ** system");
    EXPECT_EQ(labels.core, "4");
    EXPECT_EQ(labels.core_count, 4);
}

TEST(SystemLabels, OsLineIsComposedOnlyWhileItShowsItsPlaceholder)
{
    HeaderLabels labels;
    // A non-placeholder os text survives the refresh while the cpu line is still rebuilt.
    labels.os = "kept from the last probe";
    RefreshSystemLabels(labels, Q6600Facts(), Q6600Report());
    EXPECT_EQ(labels.os, "kept from the last probe");
    EXPECT_EQ(labels.cpu, "Intel Core 2 Quad Q6600 (4 cores) , 2400 MHz");

    labels.os = kOsPlaceholder;
    // Pins the placeholder lengths: 36, 15 and 50 characters.
    EXPECT_EQ(kOsPlaceholder.size(), 36u);
    EXPECT_EQ(kCpuPlaceholder.size(), 15u);
    EXPECT_EQ(kMemoryPlaceholder.size(), 50u);
    RefreshSystemLabels(labels, Q6600Facts(), Q6600Report());
    EXPECT_EQ(labels.os, "Win XP Professional , SP3 , 32bit , Desktop system");
}

TEST(SystemLabels, OsLineDropsX64AndNamesPortableMachines)
{
    SystemFacts facts = Q6600Facts();
    facts.os_version_text = "Windows 7 Ultimate Edition x64 ";
    facts.kernel_release = "SP1";
    facts.is_64bit = true;
    facts.portable = true;
    EXPECT_EQ(OsLabel(facts, Q6600Report()), "Win 7 Ultimate , SP1 , 64bit , Portable system");
    facts.os_version_text = "Linux x64kernel";
    // "x64" is removed from the version text even inside a word, so "x64kernel" becomes "kernel".
    EXPECT_EQ(OsLabel(facts, Q6600Report()), "Linux kernel , SP1 , 64bit , Portable system");
    // The kernel release is not a system name: its "x64" stays.
    facts.os_version_text = "Debian GNU/Linux 12 (bookworm)";
    facts.kernel_release = "6.9.7-x64v3-xanmod1";
    EXPECT_EQ(OsLabel(facts, Q6600Report()), "Debian GNU/Linux 12 , 6.9.7-x64v3-xanmod1 , 64bit , Portable system");
}

TEST(SystemLabels, MemoryClockThatIsNoWholeNumberShowsNoRate)
{
    const ParsedReport report(NormaliseReport({"[csv-titles]  [csv]", "\"m\",MCH,0,\"c\",\"1-2 2 DDR MHz [x]\""}));
    // A clock of "1-2" is shown as it stands after the type, but its rate in parentheses becomes
    // "**".
    EXPECT_EQ(MemoryLabel(Q6600Facts(), report), "DDR-1-2 (**) MHz , 2-Channel (**-**-**-**) , 4097 MByte");
}

}  // namespace
}  // namespace korvex::sysinfo
