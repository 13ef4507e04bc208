// Module timings from the SPD EEPROM contents that the kernel exposes (DDR3, DDR4, DDR5).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvex::probe {

struct SpdTimings {
    std::string type;       // "DDR3", "DDR4" or "DDR5"
    double tck_min_ps = 0;  // shortest clock period the module supports
    double taa_ps = 0;      // CAS latency time
    double trcd_ps = 0;     // RAS to CAS delay
    double trp_ps = 0;      // row precharge time
    double tras_ps = 0;     // active to precharge time
};

// Nothing for other memory types and for contents that do not decode.
std::optional<SpdTimings> DecodeSpd(std::span<const std::uint8_t> spd);

// Clock cycles of a time at a clock period, rounded up the way JEDEC does
// (with its guard band against rounding errors in the stored times).
int CyclesAt(const std::string& type, double time_ps, double tck_ps);

// The data rate in MT/s of a clock period, snapped to the standard speed grade
// it stands for (937.5 ps -> 2133).
std::uint32_t DataRateFromTck(double tck_ps);

// The clock period of a data rate in MT/s.
double TckFromDataRate(std::uint32_t mts);

// The four timings at a clock period, in the header's order: CAS latency, row
// precharge, RAS to CAS delay, cycle time (tRAS).
struct TimingCycles {
    int cl = 0;
    int trp = 0;
    int trcd = 0;
    int tras = 0;
};
TimingCycles CyclesFor(const SpdTimings& timings, double tck_ps);

}  // namespace korvex::probe
