#include "measurements.h"

#include "korvex/platform/install_layout.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace korvex::bench {

namespace {

namespace fs = std::filesystem;

// Each measurement starts from an empty directory; the directory itself stays.
void RemoveContents(const fs::path& dir)
{
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir, ignored)) fs::remove_all(entry.path(), ignored);
}
using nlohmann::json;

std::optional<fs::path> Executable(const fs::path& path)
{
    if (::access(path.c_str(), X_OK) == 0 && fs::is_regular_file(path)) return path;
    return std::nullopt;
}

std::string Seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", value);
    return text;
}

// Runs one child and returns its JSON result, or nothing after telling the log why.
std::optional<json> RunMeasurement(const std::string& what, const ChildSpec& spec, const InterruptWatch& watch,
                                   const ProgressLog& log, ChildOutcome& outcome)
{
    log(what, "");
    try {
        outcome = RunChild(spec, watch);
    } catch (const std::system_error& e) {
        log(what, std::string("failed: ") + e.what());
        return std::nullopt;
    }
    if (!outcome.Succeeded() && !spec.capture_stdout) {
        log(what, "failed: " + outcome.Describe());
        return std::nullopt;
    }
    if (!spec.capture_stdout) return json::object();
    const auto line = LastJsonLine(outcome.output);
    json result = line ? json::parse(*line, nullptr, false) : json();
    if (!outcome.Succeeded() || !result.is_object()) {
        const std::string reason = result.is_object() && result.contains("error") ? result["error"].get<std::string>()
                                                                                   : outcome.Describe();
        log(what, "failed: " + reason);
        return std::nullopt;
    }
    return result;
}

std::optional<EngineRun> MeasureEngineRun(const DigitSize& size, int threads, const BenchTools& tools,
                                          const platform::PrivateTempDir& dir, const InterruptWatch& watch, const ProgressLog& log)
{
    ChildSpec spec{tools.self,
                   {"--measure", "--label", std::string(size.label), "--digits", std::to_string(size.digits),
                    "--cores", std::to_string(threads), "--dir", dir.Path().string()},
                   {{"OMP_NUM_THREADS", std::to_string(threads)}},
                   true,
                   tools.timeout};
    const std::string what = std::string(size.label) + " engine, " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    ChildOutcome outcome;
    const auto result = RunMeasurement(what, spec, watch, log, outcome);
    RemoveContents(dir.Path());
    if (!result) return std::nullopt;
    try {
        EngineRun run{result->at("calc_wall").get<double>(), result->at("calc_cpu").get<double>(),
                      result->at("write_wall").get<double>(), outcome.peak_rss_mib,
                      result->at("checksum").get<std::string>(), result->at("valid").get<bool>(),
                      result->value("series_wall", 0.0), result->value("join_wall", 0.0),
                      result->value("final_wall", 0.0)};
        log(what, Seconds(run.calc_wall) + ", checksum " + run.checksum + (run.valid ? " Valid" : " NOT Valid"));
        return run;
    } catch (const json::exception& e) {
        log(what, std::string("failed: unreadable result: ") + e.what());
        return std::nullopt;
    }
}

std::optional<ReferenceRun> MeasureReference(const std::string& what, const ChildSpec& spec, const platform::PrivateTempDir& dir,
                                             const InterruptWatch& watch, const ProgressLog& log)
{
    ChildOutcome outcome;
    const auto result = RunMeasurement(what, spec, watch, log, outcome);
    RemoveContents(dir.Path());
    if (!result) return std::nullopt;
    ReferenceRun run{outcome.wall_seconds, outcome.cpu_seconds, outcome.peak_rss_mib};
    if (spec.capture_stdout) {
        try {
            run.seconds = result->at("compute_wall").get<double>();
            run.cpu = result->at("compute_cpu").get<double>();
        } catch (const json::exception& e) {
            log(what, std::string("failed: unreadable result: ") + e.what());
            return std::nullopt;
        }
    }
    log(what, Seconds(run.seconds));
    return run;
}

ChildSpec ReferenceSpec(const fs::path& program, std::vector<std::string> arguments, const BenchTools& tools)
{
    return ChildSpec{program, std::move(arguments), {}, true, tools.timeout};
}

void MeasureReferences(SizeResult& result, const BenchTools& tools, const platform::PrivateTempDir& dir, const InterruptWatch& watch,
                       const ProgressLog& log)
{
    const std::string label(result.size.label);
    const std::string digits = std::to_string(result.size.digits);
    const std::string output = (dir.Path() / "reference.txt").string();
    if (tools.arb) {
        result.arb_one = MeasureReference(label + " arb, 1 thread", ReferenceSpec(*tools.arb, {digits, "1", output}, tools), dir, watch, log);
        result.arb_two = MeasureReference(label + " arb, 2 threads", ReferenceSpec(*tools.arb, {digits, "2", output}, tools), dir, watch, log);
    }
    if (tools.mpfr)
        result.mpfr = MeasureReference(label + " mpfr", ReferenceSpec(*tools.mpfr, {digits, output}, tools), dir, watch, log);
    if (tools.cln) {
        ChildSpec spec{*tools.cln, {digits}, {}, false, tools.timeout};
        result.cln = MeasureReference(label + " cln pi (whole process)", spec, dir, watch, log);
    }
}

}  // namespace

BenchTools FindTools(bool with_references)
{
    BenchTools tools;
    tools.self = fs::read_symlink("/proc/self/exe");
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    tools.processors = processors > 0 ? static_cast<int>(processors) : 1;
    if (with_references) {
        // Beside the bench in the build folder; in the helper folder once installed.
        const fs::path here = tools.self.parent_path();
        const fs::path helpers = platform::InstalledHelperDir(here);
        const auto helper = [&](const char* name) {
            auto found = Executable(here / name);
            return found ? found : Executable(helpers / name);
        };
        tools.arb = helper("korvex-bench-arb");
        tools.mpfr = helper("korvex-bench-mpfr");
        tools.cln = Executable("/usr/bin/pi");
    }
    return tools;
}

SizeResult MeasureSize(const DigitSize& size, const BenchTools& tools, const platform::PrivateTempDir& dir,
                       const InterruptWatch& watch, const ProgressLog& log)
{
    SizeResult result{size, {}, {}, {}, {}, {}, {}};
    result.engine_one = MeasureEngineRun(size, 1, tools, dir, watch, log);
    result.engine_all = MeasureEngineRun(size, tools.processors, tools, dir, watch, log);
    MeasureReferences(result, tools, dir, watch, log);
    return result;
}

std::string ProcessorName()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (!line.starts_with("model name")) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const auto start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

std::optional<std::string> LastJsonLine(const std::string& output)
{
    std::istringstream lines(output);
    std::optional<std::string> last;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with('{')) last = line;
    return last;
}

}  // namespace korvex::bench
