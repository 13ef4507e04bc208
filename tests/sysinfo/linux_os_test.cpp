/*
 * Checks the Linux readers of system facts against fixture files in the test data directory and
 * against scratch trees: the pretty OS name from os-release files with its fallbacks, the
 * processor brand from cpuinfo, the 64-bit rule, battery detection among power supply folders, and
 * the facts and OS header label built from them. ReadSystemFacts is given its sources, so
 * machine-dependent values are checked only by bounds.
 */
#include "korvex/sysinfo/linux_os.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace korvex::sysinfo {
namespace {

using testing::ScratchDir;

const std::filesystem::path kData = KORVEX_TEST_DATA_DIR;

TEST(LinuxOs, PrettyNameUnquotedFromOsRelease)
{
    EXPECT_EQ(OsVersionText({kData / "os-release-debian"}), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(OsVersionText({kData / "os-release-fedora"}), "Fedora Linux 39 (Workstation Edition)");
    // Backslash-escaped quotes inside a quoted value are unescaped; an unquoted value is taken as
    // it stands.
    EXPECT_EQ(PrettyNameFromOsRelease("PRETTY_NAME=\"Say \\\"hi\\\" OS\"\n"), "Say \"hi\" OS");
    EXPECT_EQ(PrettyNameFromOsRelease("PRETTY_NAME=Bare\n"), "Bare");
}

TEST(LinuxOs, FallsBackToTheSecondFileAndThenToLinux)
{
    EXPECT_EQ(OsVersionText({kData / "missing", kData / "os-release-debian"}), "Debian GNU/Linux 12 (bookworm)");
    // The first readable file decides: a readable file without PRETTY_NAME gives "Linux" and the
    // second file is not tried.
    EXPECT_EQ(OsVersionText({kData / "os-release-no-pretty", kData / "os-release-debian"}), "Linux");
    EXPECT_EQ(OsVersionText({kData / "missing"}), "Linux");
}

TEST(LinuxOs, BrandFromTheFirstProcessor)
{
    // Only the first processor's model name counts; the second entry's "Other" is ignored.
    EXPECT_EQ(ProcessorBrandFromCpuInfo("processor\t: 0\nmodel name\t: Intel(R) Xeon(R) Processor\n"
                                        "processor\t: 1\nmodel name\t: Other\n"),
              "Intel(R) Xeon(R) Processor");
    // cpuinfo with no model name line gives an empty brand.
    EXPECT_EQ(ProcessorBrandFromCpuInfo("processor : 0\nBogoMIPS : 48.00\n"), "");
}

TEST(LinuxOs, SixtyFourBitNeedsKernelAndProcess)
{
    // Both a 64-bit machine name and a 64-bit process are needed: x86_64 with a 32-bit process is
    // not 64-bit.
    EXPECT_TRUE(Is64BitSystem("x86_64", 64));
    EXPECT_TRUE(Is64BitSystem("aarch64", 64));
    EXPECT_TRUE(Is64BitSystem("s390x", 64));
    EXPECT_FALSE(Is64BitSystem("x86_64", 32));
    EXPECT_FALSE(Is64BitSystem("i686", 32));
    EXPECT_FALSE(Is64BitSystem("armv7l", 32));
}

TEST(LinuxOs, BatteryAmongThePowerSupplies)
{
    ScratchDir dir;
    // A missing folder means no battery.
    EXPECT_FALSE(HasBattery(dir.Path() / "none"));
    dir.Write("AC/type", "Mains\n");
    // A supply whose type is Mains does not count.
    EXPECT_FALSE(HasBattery(dir.Path()));
    dir.Write("BAT0/type", "Battery\n");
    EXPECT_TRUE(HasBattery(dir.Path()));
}

TEST(LinuxOs, FactsOfThisMachineFromTheGivenSources)
{
    ScratchDir dir;
    // Only the folder's type file matters; the name BAT1 is just a folder.
    dir.Write("ps/BAT1/type", "Battery\n");
    LinuxSources sources;
    sources.os_release = kData / "os-release-debian";
    sources.cpuinfo = kData / "cpuinfo-three-processors.txt";
    sources.power_supply = dir.Path() / "ps";
    const auto facts = ReadSystemFacts(sources);
    EXPECT_EQ(facts.processor_brand, "AMD Phenom(tm) 9550 Quad-Core Processor");
    EXPECT_EQ(facts.os_version_text, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_TRUE(facts.portable);
    // Processor count, memory and kernel release come from the running machine, so only their
    // bounds are checked.
    EXPECT_GE(facts.processor_count, 1u);
    EXPECT_GT(facts.total_memory_bytes, 0u);
    EXPECT_FALSE(facts.kernel_release.empty());  // the kernel release
}

TEST(LinuxOs, DebianHeaderLine)
{
    SystemFacts facts;
    facts.os_version_text = OsVersionText({kData / "os-release-debian"});
    facts.kernel_release = "6.1.0-18-amd64";
    facts.is_64bit = true;
    const ParsedReport report({"\"CPU0\"|\"c\"|\"MHZ\"|\"2600\"|"});
    // The label joins OS text, kernel release and bit width with " , "; with portable left at its
    // default the label ends in "Desktop system".
    EXPECT_EQ(OsLabel(facts, report), "Debian GNU/Linux 12 , 6.1.0-18-amd64 , 64bit , Desktop system");
}

}  // namespace
}  // namespace korvex::sysinfo
