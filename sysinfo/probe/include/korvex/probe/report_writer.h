// The report text in the layout the application's parser reads: a banner, the
// "[csv-titles]  [csv]" marker, then one comma-separated line per fact group.
#pragma once

#include "korvex/probe/cpu_clocks.h"
#include "korvex/probe/memory_facts.h"
#include "korvex/probe/options.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvex::probe {

struct ProbeReport {
    std::vector<CpuClock> cpus;
    MemoryFacts memory;
};

// The report, holding only the groups `options` asks for. Facts that are not
// known are left out, so that the reader shows its placeholders for them.
std::string WriteReportText(const ProbeReport& report, const ProbeOptions& options);

// A text made safe for a quoted field: no double quotes, no "|", no commas at its ends.
std::string FieldText(std::string_view text);

}  // namespace korvex::probe
