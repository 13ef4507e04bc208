// SivKVX: describes this machine's processor clocks and memory in a report file.
// The application runs it hidden in a private directory while its load threads
// keep the processor busy; it needs no driver and degrades without root.
#include "korvex/platform/files.h"
#include "korvex/probe/collect.h"
#include "korvex/probe/options.h"
#include "korvex/probe/report_writer.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <span>
#include <thread>
#include <variant>

namespace {

namespace fs = std::filesystem;

void WriteReportFile(const fs::path& path, const std::string& text)
{
    const fs::path partial = path.string() + ".partial";
    korvex::platform::RemoveQuietly(partial);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    korvex::platform::WriteNewFile(partial, std::span(bytes, text.size()), 0600);
    fs::rename(partial, path);
}

}  // namespace

int main(int argc, char** argv)
{
    const auto parsed = korvex::probe::ParseProbeArguments({argv + 1, argv + argc});
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "SivKVX: %s\n%s\n", error->c_str(), korvex::probe::kProbeUsage);
        return 2;
    }
    const auto& options = std::get<korvex::probe::ProbeOptions>(parsed);
    try {
        std::this_thread::sleep_for(std::chrono::milliseconds(options.settle_ms));
        const fs::path work_dir = fs::current_path();
        const auto report = korvex::probe::CollectReport(korvex::probe::ProbeSources{}, options, work_dir);
        WriteReportFile(work_dir / options.report_name, korvex::probe::WriteReportText(report, options));
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "SivKVX: %s\n", failure.what());
        return 1;
    }
}
