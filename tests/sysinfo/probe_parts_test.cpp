/*
 * Tests each piece of the probe tool on its own: the fixed command line, processor clocks from
 * cpuinfo and sysfs, SMBIOS memory device tables built byte by byte, SPD decoding for DDR3, DDR4
 * and DDR5, channel counts, the merging of these into memory facts, and the report text read back
 * through the sysinfo parser. The last tests run CollectReport on copied fixture machine trees,
 * with files added per test, and compare the header's MEMORY line. Helpers here build SMBIOS
 * structures and SPD images whose expected numbers are traced in their comments.
 */
#include "korvex/probe/collect.h"
#include "korvex/probe/cpu_clocks.h"
#include "korvex/probe/file_text.h"
#include "korvex/probe/memory_facts.h"
#include "korvex/probe/options.h"
#include "korvex/probe/report_writer.h"
#include "korvex/probe/smbios.h"
#include "korvex/probe/spd.h"
#include "korvex/probe/udev_memory.h"
#include "korvex/platform/files.h"
#include "korvex/sysinfo/summary.h"
#include "korvex/sysinfo/siv_report.h"
#include "korvex/text.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace korvex::probe {
namespace {

using sysinfo::testing::ScratchDir;

const std::filesystem::path kData = KORVEX_TEST_DATA_DIR;

// Splits on whitespace, so "" gives no words, one of the rejected command lines.
std::vector<std::string> Split(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// --- command line ---------------------------------------------------------

TEST(ProbeOptions, TheApplicationsCommandLine)
{
    // The one accepted form: a wait, -NOSIVREG, colon-separated tags and a report name.
    const auto parsed = ParseProbeArguments(Split("-ms_wait=666 -NOSIVREG -TAGS=DIM:CPU:MCH -save=cpuidkvx.txt"));
    ASSERT_TRUE(std::holds_alternative<ProbeOptions>(parsed)) << std::get<std::string>(parsed);
    const auto& options = std::get<ProbeOptions>(parsed);
    EXPECT_EQ(options.settle_ms, 666);
    EXPECT_EQ(options.report_name, "cpuidkvx.txt");
    EXPECT_TRUE(options.Wants("DIM") && options.Wants("CPU") && options.Wants("MCH"));
}

// Each parameter is one command line that must be refused with a non-empty reason.
class BadCommandLine : public ::testing::TestWithParam<const char*> {};

TEST_P(BadCommandLine, IsRejectedWithAReason)
{
    const auto parsed = ParseProbeArguments(Split(GetParam()));
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << GetParam();
    EXPECT_FALSE(std::get<std::string>(parsed).empty());
}

// Cases in order: empty; no -NOSIVREG; an extra word; a wait that is not a number, is negative or
// too large; an unknown tag; no tags; a report name that leaves the directory, is absolute or is
// empty; a repeated option; an option without a value.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLine,
    ::testing::Values("", "-ms_wait=666 -TAGS=DIM:CPU:MCH -save=cpuidkvx.txt",
                      "-ms_wait=666 -NOSIVREG -TAGS=DIM:CPU:MCH -save=cpuidkvx.txt -x",
                      "-ms_wait=abc -NOSIVREG -TAGS=CPU -save=r.txt", "-ms_wait=-1 -NOSIVREG -TAGS=CPU -save=r.txt",
                      "-ms_wait=99999 -NOSIVREG -TAGS=CPU -save=r.txt", "-ms_wait=1 -NOSIVREG -TAGS=GPU -save=r.txt",
                      "-ms_wait=1 -NOSIVREG -TAGS= -save=r.txt", "-ms_wait=1 -NOSIVREG -TAGS=CPU -save=../r.txt",
                      "-ms_wait=1 -NOSIVREG -TAGS=CPU -save=/tmp/r.txt", "-ms_wait=1 -NOSIVREG -TAGS=CPU -save=",
                      "-ms_wait=1 -ms_wait=2 -NOSIVREG -TAGS=CPU -save=r.txt",
                      "-ms_wait -NOSIVREG -TAGS=CPU -save=r.txt"));

// --- processor clocks -----------------------------------------------------

TEST(CpuClocks, CpufreqBeforeCpuinfoPerProcessor)
{
    // Values in sysfs are kHz: 3400000 becomes 3400 MHz; for cpu3 an unreadable scaling_cur_freq
    // falls back to cpuinfo_cur_freq, 800000 giving 800.
    ScratchDir sys;
    sys.Write("cpu1/cpufreq/scaling_cur_freq", "3400000\n");
    sys.Write("cpu3/cpufreq/scaling_cur_freq", "not a number\n");
    sys.Write("cpu3/cpufreq/cpuinfo_cur_freq", "800000\n");
    const auto clocks = ReadCpuClocks(kData / "cpuinfo-three-processors.txt", sys.Path());
    ASSERT_EQ(clocks.size(), 3u);
    // No sysfs file for the first processor, so its cpuinfo MHz is used, rounded to the nearest
    // whole number.
    EXPECT_EQ(clocks[0].mhz, 2200);  // 2199.874 from cpuinfo, rounded
    EXPECT_EQ(clocks[1].mhz, 3400);
    // The third listed processor is read from the cpu3 folder, so folders follow the processor
    // number, not the list position.
    EXPECT_EQ(clocks[2].mhz, 800);
    EXPECT_EQ(clocks[0].name, "AMD Phenom(tm) 9550 Quad-Core Processor");
}

TEST(CpuClocks, NoSourceLeavesTheClockOut)
{
    ScratchDir sys;
    const auto clocks = ReadCpuClocks(kData / "cpuinfo-three-processors.txt", sys.Path());
    ASSERT_EQ(clocks.size(), 3u);
    // The list still has one entry per cpuinfo processor; only the clock is missing, here for the
    // third.
    EXPECT_FALSE(clocks[2].mhz);
    // Without cpuinfo there are no processors at all, whatever sysfs holds.
    EXPECT_TRUE(ReadCpuClocks(kData / "missing", sys.Path()).empty());
}

// --- SMBIOS ---------------------------------------------------------------

struct Device {
    // In MB as the table gives it: 0 marks an empty slot, 0x7FFF sends the parser to
    // extended_size, 0xFFFF means unknown.
    std::uint16_t size;
    std::uint8_t type;
    std::uint16_t speed;
    std::uint16_t configured;
    std::string locator;
    std::string bank;
    // 0x28 reaches the extended size at 0x1C and the configured speed at 0x20; 0x17 models an
    // older, shorter structure that has neither.
    std::uint8_t length = 0x28;
    std::uint32_t extended_size = 0;
};

// Writes little-endian and only when both bytes lie inside the structure, so fields past a short
// length are left out, as in older tables.
void Put16(std::vector<std::uint8_t>& s, std::size_t at, std::uint32_t v)
{
    if (at + 1 < s.size()) {
        s[at] = v & 0xFF;
        s[at + 1] = (v >> 8) & 0xFF;
    }
}

// Builds one type 17 structure: the formatted part, then its strings, each ending in a zero, then
// one more zero closing the string set.
std::vector<std::uint8_t> Structure(const Device& d)
{
    std::vector<std::uint8_t> s(d.length, 0);
    s[0] = 17;
    s[1] = d.length;
    Put16(s, 0x0C, d.size);
    // A string number of 0 means no string; the locator is string 1 when present.
    s[0x10] = d.locator.empty() ? 0 : 1;
    // The bank is string 2 after a locator, or string 1 when it is the only one.
    s[0x11] = d.bank.empty() ? 0 : (d.locator.empty() ? 1 : 2);
    s[0x12] = d.type;
    Put16(s, 0x15, d.speed);
    Put16(s, 0x1C, d.extended_size & 0xFFFF);
    Put16(s, 0x1E, d.extended_size >> 16);
    Put16(s, 0x20, d.configured);
    for (const auto& text : {d.locator, d.bank}) {
        if (text.empty()) continue;
        s.insert(s.end(), text.begin(), text.end());
        s.push_back(0);
    }
    // A structure with no strings still needs two zero bytes after its formatted part.
    if (d.locator.empty() && d.bank.empty()) s.push_back(0);
    s.push_back(0);
    return s;
}

std::vector<std::uint8_t> Table(const std::vector<Device>& devices)
{
    // A type 16 structure of 0x17 bytes with its two zero bytes comes first, so the parser must
    // step over types it does not read.
    std::vector<std::uint8_t> table(0x17 + 2, 0);  // another structure first (physical memory array)
    table[0] = 16;
    table[1] = 0x17;
    for (const auto& d : devices) {
        const auto s = Structure(d);
        table.insert(table.end(), s.begin(), s.end());
    }
    // The type 127 end-of-table structure, length 4, followed by its two zero bytes.
    table.insert(table.end(), {127, 4, 0, 0, 0, 0});
    return table;
}

TEST(Smbios, InstalledMemoryDevicesWithTheirStrings)
{
    // The empty slot has size 0; the third device's size comes from its extended field, 65536 MB;
    // the fourth is a 0x17-byte structure with unknown size and no configured speed field.
    const auto devices = ParseMemoryDevices(Table({
        {8192, 0x1A, 3200, 2666, "ChannelA-DIMM0", "BANK 0"},
        {0, 0x02, 0, 0, "ChannelA-DIMM1", "BANK 1"},  // empty slot
        {0x7FFF, 0x1A, 3200, 2666, "ChannelB-DIMM0 ", "", 0x28, 65536},
        {0xFFFF, 0x18, 1600, 0, "", "", 0x17},  // SMBIOS 2.3: no configured speed yet
    }));
    // Three devices: the size-0 slot is dropped.
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].locator, "ChannelA-DIMM0");
    EXPECT_EQ(devices[0].bank_locator, "BANK 0");
    EXPECT_EQ(devices[0].size_mb, 8192u);
    EXPECT_EQ(devices[0].type_code, 0x1A);
    EXPECT_EQ(devices[0].speed, 3200u);
    EXPECT_EQ(devices[0].configured_speed, 2666u);
    // The trailing space in "ChannelB-DIMM0 " is trimmed.
    EXPECT_EQ(devices[1].locator, "ChannelB-DIMM0");
    EXPECT_EQ(devices[1].size_mb, 65536u);
    EXPECT_EQ(devices[2].locator, "");
    // Size 0xFFFF reads as unknown, not as a number of MB.
    EXPECT_FALSE(devices[2].size_mb);
    EXPECT_EQ(devices[2].configured_speed, 0u);
    EXPECT_EQ(devices[2].speed, 1600u);
}

TEST(Smbios, TruncatedOrBrokenTablesNeverReadPastTheirEnd)
{
    auto table = Table({{8192, 0x1A, 3200, 2666, "A", "B"}});
    // Every prefix of the table, from 0 bytes up to one short of the whole, is parsed.
    for (std::size_t cut = 0; cut < table.size(); ++cut)
        ParseMemoryDevices(std::span(table.data(), cut));  // must not crash or hang
    // A structure claiming 2 bytes, shorter than its own 4-byte header, yields no devices at all.
    table[1] = 2;  // a length below the header
    EXPECT_TRUE(ParseMemoryDevices(table).empty());
}

TEST(Smbios, TableInsideADmidecodeDump)
{
    const auto table = Table({{4096, 0x18, 1333, 1333, "DIMM_A1", ""}});
    // A 32-byte "_SM3_" entry point: table length little-endian at 0x0C and the table's offset in
    // the dump at 0x10, here 32, just after the entry point.
    std::vector<std::uint8_t> dump(32, 0);
    std::memcpy(dump.data(), "_SM3_", 5);
    dump[0x0C] = static_cast<std::uint8_t>(table.size());
    dump[0x0D] = static_cast<std::uint8_t>(table.size() >> 8);
    dump[0x10] = 32;
    dump.insert(dump.end(), table.begin(), table.end());
    const auto devices = ParseMemoryDevices(TableFromDump(dump));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].locator, "DIMM_A1");
    EXPECT_TRUE(TableFromDump(table).empty());  // no entry point
    // 0xF0 is 240, past the end of the 112-byte dump (32 entry bytes plus an 80-byte table), so
    // nothing is returned.
    dump[0x10] = 0xF0;                           // table address beyond the dump
    EXPECT_TRUE(TableFromDump(dump).empty());
}

TEST(Smbios, MemoryTypeNames)
{
    EXPECT_EQ(MemoryTypeName(0x12), "DDR");
    EXPECT_EQ(MemoryTypeName(0x13), "DDR2");
    EXPECT_EQ(MemoryTypeName(0x18), "DDR3");
    EXPECT_EQ(MemoryTypeName(0x1A), "DDR4");
    EXPECT_EQ(MemoryTypeName(0x22), "DDR5");
    EXPECT_EQ(MemoryTypeName(0x0F), "SDRAM");
    // Codes outside the known list give an empty name.
    EXPECT_EQ(MemoryTypeName(0x02), "");  // unknown
}

// --- SPD ------------------------------------------------------------------

std::vector<std::uint8_t> Ddr4Spd3200()
{
    // A 512-byte DDR4 image: byte 2 is the type, byte 17 left at 0 picks the 125 ps medium and 1
    // ps fine bases (0x04 is refused below); tCK 5 × 125 = 625 ps, timings 110 × 125 = 13750 ps,
    // tRAS (1 << 8 | 0) × 125 = 32000 ps.
    std::vector<std::uint8_t> s(512, 0);
    s[2] = 0x0C;
    s[18] = 5;                            // tCKmin 625 ps
    s[24] = s[25] = s[26] = 110;          // tAA, tRCD, tRP 13.75 ns
    s[27] = 0x01;                         // tRAS upper nibble: 256 * 125 ps = 32 ns
    s[28] = 0x00;
    return s;
}

TEST(Spd, Ddr4TimingsAtItsOwnAndALowerSpeed)
{
    const auto t = DecodeSpd(Ddr4Spd3200());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->type, "DDR4");
    EXPECT_DOUBLE_EQ(t->tck_min_ps, 625);
    EXPECT_EQ(DataRateFromTck(t->tck_min_ps), 3200u);
    // Cycles are time over clock period rounded up: 13750 / 625 = 22 exactly, 32000 / 625 = 51.2
    // becomes 52.
    const auto at3200 = CyclesFor(*t, 625);
    EXPECT_EQ(at3200.cl, 22);
    EXPECT_EQ(at3200.trp, 22);
    EXPECT_EQ(at3200.trcd, 22);
    EXPECT_EQ(at3200.tras, 52);
    // At 2666 MT/s the period is about 750 ps: 13750 / 750 ≈ 18.3 gives 19, 32000 / 750 ≈ 42.7
    // gives 43.
    const auto at2666 = CyclesFor(*t, TckFromDataRate(2666));
    EXPECT_EQ(at2666.cl, 19);
    EXPECT_EQ(at2666.tras, 43);
}

TEST(Spd, Ddr4FineOffsetsAreSigned)
{
    auto s = Ddr4Spd3200();
    s[18] = 8;      // 1000 ps
    // Byte 125 is a signed fine offset on tCK: 194 is -62, so 1000 - 62 = 938 ps.
    s[125] = 194;   // -62 ps: 938 ps, DDR4-2133
    // 0x9C is -100 as a signed byte, so tAA becomes 13750 - 100 = 13650 ps.
    s[123] = 0x9C;  // -100 ps on tAA
    const auto t = DecodeSpd(s);
    ASSERT_TRUE(t);
    EXPECT_DOUBLE_EQ(t->tck_min_ps, 938);
    EXPECT_DOUBLE_EQ(t->taa_ps, 13650);
    // 2000000 / 938 is about 2132.2, which is reported as 2133.
    EXPECT_EQ(DataRateFromTck(t->tck_min_ps), 2133u);
}

TEST(Spd, Ddr3WithItsTimeBases)
{
    // DDR3 type 0x0B, where bytes 10 and 11 give the medium base 1/8 ns = 125 ps: tCK 10 × 125 =
    // 1250 ps is 1600 MT/s, and 13750 / 1250 = 11 cycles.
    std::vector<std::uint8_t> s(256, 0);
    s[2] = 0x0B;
    s[9] = 0x11;                 // fine time base 1 ps
    s[10] = 1;
    s[11] = 8;                   // medium time base 1/8 ns
    s[12] = 10;                  // tCKmin 1.25 ns: DDR3-1600
    s[16] = s[18] = s[20] = 110; // 13.75 ns
    s[21] = 0x01;
    // tRAS takes its upper bits from byte 21's low nibble: 1 × 256 + 24 = 280 units, 35000 ps, and
    // 35000 / 1250 = 28 cycles.
    s[22] = 24;                  // tRAS 280 * 125 ps = 35 ns
    const auto t = DecodeSpd(s);
    ASSERT_TRUE(t);
    EXPECT_EQ(DataRateFromTck(t->tck_min_ps), 1600u);
    const auto c = CyclesFor(*t, t->tck_min_ps);
    EXPECT_EQ(c.cl, 11);
    EXPECT_EQ(c.trcd, 11);
    EXPECT_EQ(c.trp, 11);
    EXPECT_EQ(c.tras, 28);
}

std::vector<std::uint8_t> Ddr5Spd4800()
{
    // DDR5 holds times as 16-bit little-endian picoseconds: tCK 416 ps, three timings of 16000 ps
    // at 30, 32 and 34, tRAS 32000 ps at 36.
    std::vector<std::uint8_t> s(1024, 0);
    s[2] = 0x12;
    auto put = [&](std::size_t at, int v) { s[at] = v & 0xFF; s[at + 1] = v >> 8; };
    put(20, 416);
    put(30, 16000);
    put(32, 16000);
    put(34, 16000);
    put(36, 32000);
    return s;
}

TEST(Spd, Ddr5TimesInPicoseconds)
{
    const auto t = DecodeSpd(Ddr5Spd4800());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->type, "DDR5");
    // 2000000 / 416 is about 4807.7, reported as 4800.
    EXPECT_EQ(DataRateFromTck(t->tck_min_ps), 4800u);
    const auto c = CyclesFor(*t, t->tck_min_ps);
    // 16000 / 416 ≈ 38.5 rounds up to 39; 32000 / 416 ≈ 76.9 to 77.
    EXPECT_EQ(c.cl, 39);
    EXPECT_EQ(c.tras, 77);
}

TEST(Spd, OtherOrBrokenContentsDecodeToNothing)
{
    auto s = Ddr4Spd3200();
    s[2] = 0x0D;  // not a type this reads
    EXPECT_FALSE(DecodeSpd(s));
    s = Ddr4Spd3200();
    s[17] = 0x04;  // a time base that does not exist
    EXPECT_FALSE(DecodeSpd(s));
    s = Ddr4Spd3200();
    s[18] = 0;  // no clock period
    EXPECT_FALSE(DecodeSpd(s));
    // A 100-byte image is too short to hold the timing bytes, and an empty span decodes to nothing
    // as well.
    EXPECT_FALSE(DecodeSpd(std::span(s.data(), 100)));
    EXPECT_FALSE(DecodeSpd({}));
}

// --- channels -------------------------------------------------------------

TEST(Channels, FromLocatorNames)
{
    // The channel is the letter after "Channel" in the locator or the bank, or after "DIMM_"; a
    // controller number is put before it as "1/A"; a bare "DIMM0" has none.
    EXPECT_EQ(ChannelOfLocator("ChannelA-DIMM0", "BANK 0"), "A");
    EXPECT_EQ(ChannelOfLocator("DIMM 0", "P0 CHANNEL B"), "B");
    EXPECT_EQ(ChannelOfLocator("DIMM_B1", ""), "B");
    EXPECT_EQ(ChannelOfLocator("Controller1-ChannelA-DIMM0", "BANK 0"), "1/A");
    EXPECT_FALSE(ChannelOfLocator("DIMM0", "BANK 0"));

    std::vector<MemoryDevice> devices(3);
    devices[0].locator = "DIMM_A1";
    devices[1].locator = "DIMM_A2";
    devices[2].locator = "DIMM_B1";
    // Distinct channels counted: A, A and B give 2.
    EXPECT_EQ(ChannelsFromLocators(devices), 2);
    devices[2].locator = "DIMM2";
    // One device without a channel makes the whole count unknown, and so does an empty list.
    EXPECT_FALSE(ChannelsFromLocators(devices));
    EXPECT_FALSE(ChannelsFromLocators({}));
}

TEST(Channels, FromEdacCountsPopulatedChannels)
{
    // Channels with at least one module of nonzero size: channels 0 and 1 count, channel 2's
    // size-0 slot does not, so 2.
    ScratchDir edac;
    edac.Write("mc0/dimm0/size", "8192\n");
    edac.Write("mc0/dimm0/dimm_location", "channel 0 slot 0 \n");
    edac.Write("mc0/dimm1/size", "8192\n");
    edac.Write("mc0/dimm1/dimm_location", "channel 0 slot 1 \n");
    edac.Write("mc0/dimm2/size", "8192\n");
    edac.Write("mc0/dimm2/dimm_location", "channel 1 slot 0 \n");
    edac.Write("mc0/dimm3/size", "0\n");
    edac.Write("mc0/dimm3/dimm_location", "channel 2 slot 0 \n");
    EXPECT_EQ(ChannelsFromEdac(edac.Path()), 2);
    EXPECT_FALSE(ChannelsFromEdac(edac.Path() / "none"));
}

// --- combining and writing ------------------------------------------------

TEST(MemoryFacts, SmbiosSpeedFirstAndSpdTimingsAtIt)
{
    MemoryDevice device;
    device.locator = "DIMM_A1";
    device.size_mb = 16384;
    device.type_code = 0x1A;
    device.speed = 3200;
    device.configured_speed = 2666;
    const auto spd = *DecodeSpd(Ddr4Spd3200());
    // The SMBIOS configured speed 2666 wins over its nominal 3200 and the SPD's own rate, and the
    // SPD timings are converted at 2666, giving CL 19 as traced above; each device becomes one
    // module.
    const auto facts = CombineMemoryFacts({device, device}, {spd}, 2);
    EXPECT_EQ(facts.type, "DDR4");
    EXPECT_EQ(facts.data_rate, 2666u);
    ASSERT_TRUE(facts.timings);
    EXPECT_EQ(facts.timings->cl, 19);
    EXPECT_EQ(facts.modules.size(), 2u);

    // Without SMBIOS devices the SPD's own 3200 and CL 22 are used.
    const auto spd_only = CombineMemoryFacts({}, {spd}, std::nullopt);
    EXPECT_EQ(spd_only.type, "DDR4");
    EXPECT_EQ(spd_only.data_rate, 3200u);
    EXPECT_EQ(spd_only.timings->cl, 22);

    EXPECT_FALSE(CombineMemoryFacts({}, {}, std::nullopt).Known());
}

// Options asking for all three groups; tests narrow the tags from here.
ProbeOptions AllTags() { return std::get<ProbeOptions>(ParseProbeArguments(Split("-ms_wait=0 -NOSIVREG -TAGS=DIM:CPU:MCH -save=r.txt"))); }

// Reads the text back the way the terminal does: split into lines, normalised, then parsed.
sysinfo::SivReport ParseText(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return sysinfo::SivReport(sysinfo::NormaliseReport(lines));
}

TEST(ReportWriter, EverythingKnownReadsBackThroughTheParser)
{
    ProbeReport report;
    // The first name holds a comma, quotes and a pipe, all of which must not break the fields; the
    // first processor's 3600 is the clock read back.
    report.cpus = {{"Intel(R) Core(TM) i7, \"special\" | CPU @ 3.60GHz", 3600}, {"x", 3599}};
    report.memory.type = "DDR4";
    report.memory.data_rate = 3200;
    report.memory.channels = 2;
    report.memory.timings = TimingCycles{16, 18, 17, 36};
    report.memory.modules = {{"DIMM_A1", 16384, "DDR4", 3200}, {"DIMM_B1", 16384, "DDR4", 3200}};
    const auto parsed = ParseText(WriteReportText(report, AllTags()));
    EXPECT_EQ(parsed.SivCpuClock(), "3600");
    EXPECT_EQ(parsed.SivMemoryType(), "DDR4");
    // The memory clock is half the 3200 data rate.
    EXPECT_EQ(parsed.SivMemoryClock(), "1600");
    EXPECT_EQ(parsed.SivMemoryChannels(), "2");
    EXPECT_EQ(parsed.SivMemoryTimings(), "16-18-17-36");
    EXPECT_EQ(parsed.Lines().size(), 5u);
    // The second module's "DIM1" line is the last of the five lines.
    EXPECT_EQ(parsed.FindReportLine("\"DIM1\""), 4);
}

TEST(ReportWriter, UnknownFactsAreLeftOutSoTheParserShowsPlaceholders)
{
    ProbeReport report;
    // The first processor has no clock, so the 2000 of the second is what is read back.
    report.cpus = {{"", std::nullopt}, {"b", 2000}};
    auto parsed = ParseText(WriteReportText(report, AllTags()));
    EXPECT_EQ(parsed.SivCpuClock(), "2000");
    EXPECT_EQ(parsed.SivMemoryType(), "**");
    EXPECT_EQ(parsed.SivMemoryTimings(), "**-**-**-**");

    report.memory.type = "DDR3";  // type only: speed, channels and timings unknown
    parsed = ParseText(WriteReportText(report, AllTags()));
    EXPECT_EQ(parsed.SivMemoryType(), "DDR3");
    EXPECT_EQ(parsed.SivMemoryClock(), "**");
    EXPECT_EQ(parsed.SivMemoryChannels(), "**");
    EXPECT_EQ(parsed.SivMemoryTimings(), "**-**-**-**");
}

TEST(ReportWriter, OnlyTheAskedGroups)
{
    ProbeReport report;
    report.cpus = {{"a", 2000}};
    report.memory.type = "DDR4";
    report.memory.modules = {{"DIMM_A1", 8192, "DDR4", 3200}};
    auto options = AllTags();
    // Only the CPU group: one line, and the memory fields show placeholders.
    options.tags = {"CPU"};
    const auto parsed = ParseText(WriteReportText(report, options));
    EXPECT_EQ(parsed.Lines().size(), 1u);
    EXPECT_EQ(parsed.SivMemoryType(), "**");
}

TEST(ReportWriter, FieldTextCannotBreakTheLayout)
{
    // Spaces and commas at both ends are dropped, double quotes become apostrophes and pipes
    // become slashes.
    EXPECT_EQ(FieldText(" ,a\"b|c, "), "a'b/c");
    EXPECT_EQ(FieldText(", ,"), "");
}

}  // namespace
// A file as long as the limit (a DDR5 SPD of 1024 bytes) or longer ends the read.
TEST(FileBytes, ReadUpToTheLimit)
{
    const ScratchDir dir;
    // Pairs of file length and expected bytes read with a 1024-byte limit, including a file
    // exactly at the limit and an empty one.
    const std::pair<std::size_t, std::size_t> cases[] = {{1023, 1023}, {1024, 1024}, {1025, 1024}, {5000, 1024}, {0, 0}};
    for (const auto& [length, expected] : cases) {
        std::string text(length, 'x');
        // Byte values n × 7 run through every value, zero included, so the read must be binary.
        for (std::size_t n = 0; n < length; ++n) text[n] = static_cast<char>(n * 7);
        const auto bytes = ReadFileBytes(dir.Write("f", text), 1024);
        ASSERT_TRUE(bytes) << length;
        EXPECT_EQ(bytes->size(), expected) << length;
        EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), text.begin(),
                               [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); }))
            << length;
    }
    // A missing file gives no value, while an empty file gives an empty vector.
    EXPECT_FALSE(ReadFileBytes(dir.Path() / "missing", 1024));
}

// --- udev's record of the memory devices ----------------------------------

TEST(UdevMemory, InstalledDevicesWithoutTheEmptySlots)
{
    const auto record = platform::ReadWholeFile(kData / "machine-udev-ddr4-two-channels/run/udev/data/+dmi:id");
    ASSERT_TRUE(record);
    // The fixture record lists slots that are not present; only the two installed modules come
    // back, in record order.
    const auto devices = ParseUdevMemoryDevices(*record);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].locator, "ChannelA-DIMM0");
    EXPECT_EQ(devices[0].bank_locator, "BANK 0");
    EXPECT_EQ(devices[0].size_mb, 16384u);
    EXPECT_EQ(devices[0].type_code, 0x1A);
    EXPECT_EQ(devices[0].speed, 3200u);
    EXPECT_EQ(devices[0].configured_speed, 3200u);
    EXPECT_EQ(devices[1].locator, "ChannelB-DIMM0");
}

TEST(UdevMemory, OddRecordsAndFieldsTable)
{
    struct Case {
        const char* record;
        std::size_t devices;
        std::uint8_t type_code;
        std::optional<std::uint64_t> size_mb;
        std::uint32_t speed;
    };
    // Cases: empty record; keys without device fields; a device marked not present; a device with
    // no size still counted; SIZE in bytes, 1073741824 / 2^20 = 1024 MB, and "DDR2 FB-DIMM" read
    // as DDR2; an unnamed type and a non-numeric speed both reading as 0; malformed keys
    // (non-numeric index, missing underscore, no "=", a prefix other than "E:") all ignored.
    const Case cases[] = {
        {"", 0, 0, {}, 0},
        {"E:ID_VENDOR=x\nE:MEMORY_ARRAY_NUM_DEVICES=2\n", 0, 0, {}, 0},
        {"E:MEMORY_DEVICE_0_PRESENT=0\nE:MEMORY_DEVICE_0_LOCATOR=DIMM0\n", 0, 0, {}, 0},
        // a size the firmware does not know: installed all the same
        {"E:MEMORY_DEVICE_5_TYPE=DDR3\nE:MEMORY_DEVICE_5_SPEED_MTS=1600", 1, 0x18, {}, 1600},
        {"E:MEMORY_DEVICE_0_TYPE=DDR2 FB-DIMM\nE:MEMORY_DEVICE_0_SIZE=1073741824\n", 1, 0x13, 1024, 0},
        {"E:MEMORY_DEVICE_0_TYPE=<OUT OF SPEC>\nE:MEMORY_DEVICE_0_SPEED_MTS=fast\n", 1, 0, {}, 0},
        {"E:MEMORY_DEVICE_x_TYPE=DDR4\nE:MEMORY_DEVICE_0TYPE=DDR4\nE:MEMORY_DEVICE_0_TYPE\nX:MEMORY_DEVICE_0_TYPE=DDR4\n", 0, 0, {}, 0},
    };
    for (const auto& c : cases) {
        const auto devices = ParseUdevMemoryDevices(c.record);
        ASSERT_EQ(devices.size(), c.devices) << c.record;
        if (devices.empty()) continue;
        EXPECT_EQ(devices[0].type_code, c.type_code) << c.record;
        EXPECT_EQ(devices[0].size_mb, c.size_mb) << c.record;
        EXPECT_EQ(devices[0].speed, c.speed) << c.record;
    }
}

// --- whole machines from fixture trees --------------------------------------

constexpr std::uint64_t k32GiB = std::uint64_t{32} << 30;

// The header's MEMORY line for the machine under `root`, as an ordinary user sees it.
std::string MemoryLineOf(const std::filesystem::path& root, const std::filesystem::path& work_dir)
{
    // Collects from the tree, writes and re-reads the report, and labels it with a fixed total
    // memory so only the probed facts change the line.
    const auto report = CollectReport(ProbeSources::UnderRoot(root), AllTags(), work_dir);
    sysinfo::SystemFacts facts;
    facts.total_memory_bytes = k32GiB;
    return sysinfo::MemoryLabel(facts, ParseText(WriteReportText(report, AllTags())));
}

// A copy of a fixture machine that a test may add files to.
class MachineTree {
public:
    // A null fixture leaves an empty tree, a machine with no records at all.
    explicit MachineTree(const char* fixture)
    {
        if (fixture) std::filesystem::copy(kData / fixture, root_.Path(), std::filesystem::copy_options::recursive);
    }
    const std::filesystem::path& Root() const { return root_.Path(); }
    void WriteBytes(const std::filesystem::path& relative, const std::vector<std::uint8_t>& bytes) const
    {
        root_.Write(relative, std::string(bytes.begin(), bytes.end()));
    }

private:
    ScratchDir root_;
};

TEST(ProbeMachine, UdevRecordOfTwoDdr4ModulesInChannelsAAndB)
{
    const MachineTree machine("machine-udev-ddr4-two-channels");
    const ScratchDir work;
    // The label shows half the data rate, then the rate in brackets; with no SPD the timings stay
    // placeholders, and the work directory must stay empty.
    EXPECT_EQ(MemoryLineOf(machine.Root(), work.Path()), "DDR4-1600 (3200) MHz , 2-Channel (**-**-**-**) , 32770 MByte");
    EXPECT_TRUE(std::filesystem::is_empty(work.Path()));
}

TEST(ProbeMachine, SpdEepromsOfLoadedDriversGiveTheTimings)
{
    const MachineTree machine("machine-udev-ddr4-two-channels");
    // Two ee1004 EEPROMs with the DDR4 image give 22-22-22-52, the cycles traced for 625 ps.
    machine.WriteBytes("sys/bus/i2c/drivers/ee1004/0-0050/eeprom", Ddr4Spd3200());
    machine.WriteBytes("sys/bus/i2c/drivers/ee1004/0-0052/eeprom", Ddr4Spd3200());
    const ScratchDir work;
    EXPECT_EQ(MemoryLineOf(machine.Root(), work.Path()), "DDR4-1600 (3200) MHz , 2-Channel (22-22-22-52) , 32770 MByte");
}

// systemd 252 names no DDR5 ("<OUT OF SPEC>"): the type comes from the spd5118 EEPROM.
TEST(ProbeMachine, Ddr5TypeAndTimingsFromTheSpd5118Eeproms)
{
    const MachineTree machine(nullptr);
    std::string record;
    for (const char* slot : {"0", "1"}) {
        const std::string key = std::string("E:MEMORY_DEVICE_") + slot + "_";
        // Each slot's size is 17179869184 bytes, 16384 MB, with a type the record cannot name, so
        // DDR5 comes only from the EEPROMs.
        record += key + "SIZE=17179869184\n" + key + "TYPE=<OUT OF SPEC>\n" + key + "SPEED_MTS=4800\n" + key +
                  "LOCATOR=DIMM_" + (slot[0] == '0' ? "A" : "B") + "1\n";
    }
    machine.WriteBytes("run/udev/data/+dmi:id", std::vector<std::uint8_t>(record.begin(), record.end()));
    machine.WriteBytes("sys/bus/i2c/drivers/spd5118/1-0050/eeprom", Ddr5Spd4800());
    machine.WriteBytes("sys/bus/i2c/drivers/spd5118/1-0051/eeprom", Ddr5Spd4800());
    const ScratchDir work;
    EXPECT_EQ(MemoryLineOf(machine.Root(), work.Path()), "DDR5-2400 (4800) MHz , 2-Channel (39-39-39-77) , 32770 MByte");
}

TEST(ProbeMachine, ReadableTablesComeBeforeTheUdevRecord)
{
    const MachineTree machine("machine-udev-ddr4-two-channels");
    // A DMI table is present, so its DDR3 devices replace the udev record's DDR4; the empty C1
    // slot adds no channel.
    machine.WriteBytes("sys/firmware/dmi/tables/DMI", Table({{8192, 0x18, 1600, 1333, "DIMM_A1", ""},
                                                             {8192, 0x18, 1600, 1333, "DIMM_B1", ""},
                                                             {0, 0x02, 0, 0, "DIMM_C1", ""}}));
    const ScratchDir work;
    EXPECT_EQ(MemoryLineOf(machine.Root(), work.Path()), "DDR3-667 (1334) MHz , 2-Channel (**-**-**-**) , 32770 MByte");
}

TEST(ProbeMachine, NoMemoryRecordsLeaveThePlaceholders)
{
    // A record without memory and an empty tree must give the same placeholder line.
    const char* const fixtures[] = {"machine-udev-no-memory", nullptr};  // a record without memory; no record at all
    for (const char* fixture : fixtures) {
        const MachineTree machine(fixture);
        const ScratchDir work;
        EXPECT_EQ(MemoryLineOf(machine.Root(), work.Path()), "**-** (**) MHz , **-Channel (**-**-**-**) , 32770 MByte")
            << (fixture ? fixture : "empty tree");
    }
}

TEST(ProbeMachine, PathsUnderARoot)
{
    // Every source path is the usual absolute path placed under the root.
    const auto sources = ProbeSources::UnderRoot("/fixture");
    EXPECT_EQ(sources.cpuinfo, "/fixture/proc/cpuinfo");
    EXPECT_EQ(sources.udev_dmi_record, "/fixture/run/udev/data/+dmi:id");
    EXPECT_EQ(sources.dmi_table, "/fixture/sys/firmware/dmi/tables/DMI");
    EXPECT_EQ(sources.i2c_drivers_dir, "/fixture/sys/bus/i2c/drivers");
    EXPECT_EQ(sources.dmidecode_programs.front(), "/fixture/usr/sbin/dmidecode");
}

}  // namespace korvex::probe
