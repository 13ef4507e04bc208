/*
 * Renders a ProbeReport as text: a fixed header, then CSV-like rows for the memory controller,
 * each CPU and each memory module. Each group is written only when the options ask for it. Every
 * free-text field goes through FieldText and is then double-quoted, so a value cannot add its own
 * double quotes or pipes.
 */
#include "korvex/probe/report_writer.h"

#include <sstream>

namespace korvex::probe {

namespace {

std::string Quoted(std::string_view text)
{
    std::string quoted(1, '"');
    quoted += FieldText(text);
    quoted += '"';
    return quoted;
}

// Speed figure, channel count and memory type as the first three words of the
// field, then "MHz [...]" which marks the field.
std::string MemoryField(const MemoryFacts& memory)
{
    std::ostringstream field;
    // A missing channel count or type prints "**", which keeps the three leading words in place,
    // as in "3200 2 DDR4" or "3200 ** **".
    field << memory.data_rate << ' ' << (memory.channels ? std::to_string(*memory.channels) : "**") << ' '
          << (memory.type.empty() ? "**" : memory.type) << " MHz [" << memory.modules.size() << " modules]";
    return field.str();
}

void WriteMemoryController(std::ostream& out, const MemoryFacts& memory)
{
    out << "\"Memory\",MCH,0,\"Memory controller\"," << Quoted(MemoryField(memory));
    if (memory.timings) {
        const auto& t = *memory.timings;
        out << ",\"RAM CAS Latency (tCL)\",\"" << t.cl << "\""
            << ",\"RAS Precharge (tRP)\",\"" << t.trp << "\""
            << ",\"RAS to CAS Delay (tRCD)\",\"" << t.trcd << "\""
            << ",\"Cycle Time (tRAS)\",\"" << t.tras << "\"";
    }
    out << "\n";
}

void WriteModules(std::ostream& out, const MemoryFacts& memory)
{
    // Rows stop at 100. n is the index in memory.modules, not a slot number.
    for (std::size_t n = 0; n < memory.modules.size() && n < 100; ++n) {
        const auto& m = memory.modules[n];
        std::ostringstream text;
        // Unknown parts are left out, so a fully known module reads "DDR4 16384 MB 3200 MT/s".
        if (!m.type.empty()) text << m.type << ' ';
        if (m.size_mb) text << *m.size_mb << " MB ";
        if (m.speed != 0) text << m.speed << " MT/s";
        out << "\"Memory module\",DIM," << n << "," << Quoted(m.locator.empty() ? "Module" : m.locator) << ","
            << Quoted(text.str()) << "\n";
    }
}

void WriteCpus(std::ostream& out, const std::vector<CpuClock>& cpus)
{
    // CPU rows are also capped at 100, and a CPU without a clock gets no MHZ pair.
    for (std::size_t n = 0; n < cpus.size() && n < 100; ++n) {
        out << "\"Processor\",CPU," << n << "," << Quoted(cpus[n].name.empty() ? "Processor" : cpus[n].name);
        if (cpus[n].mhz) out << ",MHZ,\"" << *cpus[n].mhz << "\"";
        out << "\n";
    }
}

}  // namespace

std::string FieldText(std::string_view text)
{
    std::string out;
    // Double quotes become single quotes and pipes become slashes, then leading and trailing
    // spaces and commas are cut. For example, ` "A|B", ` gives 'A/B', and text made only of spaces
    // and commas gives empty.
    for (char c : text) out.push_back(c == '"' ? '\'' : c == '|' ? '/' : c);
    const auto first = out.find_first_not_of(" ,");
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(" ,") - first + 1);
}

std::string WriteReportText(const ProbeReport& report, const ProbeOptions& options)
{
    std::ostringstream out;
    out << "Korvex machine probe report\n\n[csv-titles]  [csv]\n";
    // The row order is fixed: controller, then CPUs, then modules. The controller row also needs
    // report.memory.Known() to hold.
    if (options.Wants("MCH") && report.memory.Known()) WriteMemoryController(out, report.memory);
    if (options.Wants("CPU")) WriteCpus(out, report.cpus);
    if (options.Wants("DIM")) WriteModules(out, report.memory);
    return out.str();
}

}  // namespace korvex::probe
