// The probe tool's command line: "-ms_wait=666 -NOSIVREG -TAGS=DIM:CPU:MCH -save=cpuidkvx.txt".
#pragma once

#include <set>
#include <string>
#include <variant>
#include <vector>

namespace korvex::probe {

struct ProbeOptions {
    int settle_ms = 0;            // -ms_wait: time for the caller's load to lift the clocks
    std::set<std::string> tags;   // -TAGS: groups to write, of DIM, CPU and MCH
    std::string report_name;      // -save: a plain file name in the working directory

    bool Wants(const std::string& tag) const { return tags.count(tag) != 0; }
};

// Every one of the four options exactly once, in any order; anything else is an
// error whose text says what was wrong.
std::variant<ProbeOptions, std::string> ParseProbeArguments(const std::vector<std::string>& arguments);

inline constexpr const char* kProbeUsage =
    "usage: SivKVX -ms_wait=<0..60000> -NOSIVREG -TAGS=<DIM:CPU:MCH> -save=<file name>";

}  // namespace korvex::probe
