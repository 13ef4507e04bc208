/*
 * Decodes DDR3, DDR4 and DDR5 SPD EEPROM contents into picosecond timings, and converts between
 * clock period, data rate and cycle counts. DecodeSpd picks a decoder by the memory type byte and
 * drops results with implausible values. DataRateFromTck and TckFromDataRate relate tCK to MT/s,
 * and CyclesFor rounds each timing up to whole clocks at a given tCK.
 */
#include "korvex/probe/spd.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace korvex::probe {

namespace {

constexpr std::uint8_t kDeviceDdr3 = 0x0B;
constexpr std::uint8_t kDeviceDdr4 = 0x0C;
constexpr std::uint8_t kDeviceDdr5 = 0x12;

// Data rates that DataRateFromTck snaps to when a computed rate is within 1% of one.
constexpr std::array<std::uint32_t, 30> kSpeedGrades{
    200,  266,  333,  400,  533,  667,  800,  1066, 1333, 1600, 1866, 2133, 2400, 2666, 2933,
    3200, 3600, 4000, 4400, 4800, 5200, 5600, 6000, 6400, 6800, 7200, 7600, 8000, 8400, 8800};

// Fine corrections are signed bytes, so 0xF6 gives -10.
double Fine(std::uint8_t byte) { return static_cast<double>(static_cast<std::int8_t>(byte)); }

std::optional<SpdTimings> DecodeDdr3(std::span<const std::uint8_t> s)
{
    if (s.size() < 64 || s[11] == 0 || (s[9] & 0x0F) == 0) return std::nullopt;
    // The medium time base is a dividend over a divisor in ns, scaled to ps. For example, 1 over 8
    // gives 125 ps.
    const double mtb = 1000.0 * s[10] / s[11];
    const double ftb = static_cast<double>(s[9] >> 4) / (s[9] & 0x0F);
    SpdTimings t;
    t.type = "DDR3";
    // A coarse count plus a signed fine correction. For example, 10 × 125 ps with no correction
    // gives 1250 ps, which is 1600 MT/s.
    t.tck_min_ps = s[12] * mtb + Fine(s[34]) * ftb;
    t.taa_ps = s[16] * mtb + Fine(s[35]) * ftb;
    t.trcd_ps = s[18] * mtb + Fine(s[36]) * ftb;
    t.trp_ps = s[20] * mtb + Fine(s[37]) * ftb;
    // tRAS has 12 bits, with the high four in the low nibble of byte 21, and it has no fine part.
    t.tras_ps = ((s[21] & 0x0F) << 8 | s[22]) * mtb;
    return t;
}

std::optional<SpdTimings> DecodeDdr4(std::span<const std::uint8_t> s)
{
    if (s.size() < 128 || (s[17] & 0x0F) != 0) return std::nullopt;  // only 125 ps / 1 ps time bases exist
    constexpr double mtb = 125.0;
    SpdTimings t;
    t.type = "DDR4";
    // Here the fine correction is in 1 ps units. For example, 5 × 125 ps with no correction gives
    // 625 ps, which is 3200 MT/s.
    t.tck_min_ps = s[18] * mtb + Fine(s[125]);
    t.taa_ps = s[24] * mtb + Fine(s[123]);
    t.trcd_ps = s[25] * mtb + Fine(s[122]);
    t.trp_ps = s[26] * mtb + Fine(s[121]);
    t.tras_ps = ((s[27] & 0x0F) << 8 | s[28]) * mtb;
    return t;
}

std::optional<SpdTimings> DecodeDdr5(std::span<const std::uint8_t> s)
{
    if (s.size() < 128) return std::nullopt;
    // Times are stored directly as little-endian 16-bit picoseconds. For example, 0x01A0 at bytes
    // 20 and 21 gives 416 ps.
    auto word = [&](std::size_t at) { return static_cast<double>(s[at] | s[at + 1] << 8); };
    SpdTimings t;
    t.type = "DDR5";
    t.tck_min_ps = word(20);
    t.taa_ps = word(30);
    t.trcd_ps = word(32);
    t.trp_ps = word(34);
    t.tras_ps = word(36);
    return t;
}

bool Plausible(const SpdTimings& t)
{
    // A tCK of 100 ps or less, or any zero timing, marks blank or garbled contents.
    return t.tck_min_ps > 100 && t.taa_ps > 0 && t.trcd_ps > 0 && t.trp_ps > 0 && t.tras_ps > 0;
}

}  // namespace

std::optional<SpdTimings> DecodeSpd(std::span<const std::uint8_t> spd)
{
    if (spd.size() < 3) return std::nullopt;
    std::optional<SpdTimings> timings;
    // Byte 2 holds the memory type, and any other type gives nullopt.
    switch (spd[2]) {
    case kDeviceDdr3: timings = DecodeDdr3(spd); break;
    case kDeviceDdr4: timings = DecodeDdr4(spd); break;
    case kDeviceDdr5: timings = DecodeDdr5(spd); break;
    default: break;
    }
    if (timings && !Plausible(*timings)) return std::nullopt;
    return timings;
}

int CyclesAt(const std::string& type, double time_ps, double tck_ps)
{
    if (tck_ps <= 0) return 0;
    // DDR5 keeps a 0.3 % guard band; DDR3 and DDR4 allow 2.6 % below the next whole cycle.
    if (type == "DDR5") return static_cast<int>(std::floor((time_ps * 997.0 / tck_ps + 1000.0) / 1000.0));
    // In cycle terms this is floor(x + 0.974). For example, 13750 ps at 625 ps is 22.0 cycles and
    // stays 22, while 13800 ps is 22.08 cycles and becomes 23.
    return static_cast<int>(std::floor((time_ps * 1000.0 / tck_ps + 974.0) / 1000.0));
}

std::uint32_t DataRateFromTck(double tck_ps)
{
    if (tck_ps <= 0) return 0;
    // There are two transfers per clock, so 625 ps gives 3200. A rate within 1% of a grade snaps
    // to it: 938 ps gives 2132.2, which becomes 2133. Otherwise the rate is rounded.
    const double rate = 2.0e6 / tck_ps;
    for (auto grade : kSpeedGrades)
        if (std::abs(rate - grade) <= grade * 0.01) return grade;
    return static_cast<std::uint32_t>(std::lround(rate));
}

// A rate of 0 maps to 0, which makes callers skip the timing conversion.
double TckFromDataRate(std::uint32_t mts) { return mts == 0 ? 0.0 : 2.0e6 / mts; }

TimingCycles CyclesFor(const SpdTimings& t, double tck_ps)
{
    // tAA supplies the CAS latency. The order must match TimingCycles: cl, trp, trcd, tras.
    return {CyclesAt(t.type, t.taa_ps, tck_ps), CyclesAt(t.type, t.trp_ps, tck_ps),
            CyclesAt(t.type, t.trcd_ps, tck_ps), CyclesAt(t.type, t.tras_ps, tck_ps)};
}

}  // namespace korvex::probe
