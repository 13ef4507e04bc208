/*
 * Runs each measurement as a child process and turns its output into timings. MeasureSize drives
 * one size. Each round it runs the engine and any peer on 1 thread, the same on all processors,
 * then arb on 1 and 2 threads; MPFR and CLN run in the first round only. CombineRounds then
 * reduces each kind of run to medians and the largest peak memory. Engine and reference children
 * share one private directory, whose contents are removed after each of their runs. RunMeasurement
 * holds the common path of starting a child, reading its last JSON line and logging failures, and
 * FindTools locates the programs beforehand.
 */
#include "measurements.h"

#include "korvex/platform/install_layout.h"

#include <nlohmann/json.hpp>

#include <algorithm>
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
    // Errors are ignored: a missing directory iterates as empty, and an entry that cannot be
    // removed stays.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir, ignored)) fs::remove_all(entry.path(), ignored);
}
using nlohmann::json;

// Requires both execute permission for this process and a regular file, which rules out
// directories, since they also pass X_OK.
std::optional<fs::path> Executable(const fs::path& path)
{
    if (::access(path.c_str(), X_OK) == 0 && fs::is_regular_file(path)) return path;
    return std::nullopt;
}

// Three decimals with a unit; for example, 1.23456 becomes "1.235 s".
std::string Seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", value);
    return text;
}

// Runs one child and returns its JSON result, or nothing after telling the log why.
std::optional<json> RunMeasurement(const std::string& what, const ChildCommand& command, const InterruptWatch& watch,
                                   const ProgressLog& log, ChildOutcome& outcome)
{
    // Logs the start with an empty outcome, as ProgressLog expects.
    log(what, "");
    try {
        // A failure to run the child that arrives as std::system_error becomes a logged failure
        // instead of ending the bench.
        outcome = RunChild(command, watch);
    } catch (const std::system_error& e) {
        log(what, std::string("failed: ") + e.what());
        return std::nullopt;
    }
    // Without captured output, only the exit status can show failure. With capture, the check
    // waits so the child's own "error" text can be reported.
    if (!outcome.Succeeded() && !command.capture_stdout) {
        log(what, "failed: " + outcome.Describe());
        return std::nullopt;
    }
    // An empty object means success with nothing to read; the caller then uses the outcome's
    // whole-process figures.
    if (!command.capture_stdout) return json::object();
    const auto line = LastJsonLine(outcome.output);
    // Parsing with exceptions off turns bad text into a discarded value, which is not an object,
    // so it falls into the failure branch below.
    json result = line ? json::parse(*line, nullptr, false) : json();
    if (!outcome.Succeeded() || !result.is_object()) {
        const std::string reason = result.is_object() && result.contains("error") ? result["error"].get<std::string>()
                                                                                   : outcome.Describe();
        log(what, "failed: " + reason);
        return std::nullopt;
    }
    return result;
}

}  // namespace

std::optional<EngineRun> MeasureEngineRun(const DigitSize& size, int threads, const BenchTools& tools,
                                          const platform::PrivateTempDir& dir, const InterruptWatch& watch, const ProgressLog& log,
                                          const EngineSetting& setting)
{
    // The child gets its thread count twice: as --cores and as OMP_NUM_THREADS.
    ChildCommand command{tools.self,
                   {"--measure", "--label", std::string(size.label), "--digits", std::to_string(size.digits),
                    "--cores", std::to_string(threads), "--dir", dir.Path().string()},
                   {{"OMP_NUM_THREADS", std::to_string(threads)}},
                   true,
                   tools.timeout};
    // The setting's variables are appended after OMP_NUM_THREADS.
    for (const auto& variable : setting.environment) command.environment.push_back(variable);
    const std::string what = std::string(size.label) + " engine, " + std::to_string(threads) +
                             (threads == 1 ? " thread" : " threads") + setting.what;
    ChildOutcome outcome;
    const auto result = RunMeasurement(what, command, watch, log, outcome);
    // The directory is emptied before the result is checked, so a failed run also leaves it empty
    // for the next child.
    RemoveContents(dir.Path());
    if (!result) return std::nullopt;
    try {
        // The fields read with at() must be present, or the json::exception is caught below. The
        // phase timings default to 0 when the child omits them. Peak memory comes from the
        // parent's outcome, not from the child's JSON.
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

namespace {

// Starts from the outcome's whole-process wall and processor seconds, and replaces them with the
// child's compute_wall and compute_cpu when its output is captured.
std::optional<ReferenceRun> MeasureReference(const std::string& what, const ChildCommand& command, const platform::PrivateTempDir& dir,
                                             const InterruptWatch& watch, const ProgressLog& log)
{
    ChildOutcome outcome;
    const auto result = RunMeasurement(what, command, watch, log, outcome);
    RemoveContents(dir.Path());
    if (!result) return std::nullopt;
    ReferenceRun run{outcome.wall_seconds, outcome.cpu_seconds, outcome.peak_rss_mib};
    if (command.capture_stdout) {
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

ChildCommand ReferenceCommand(const fs::path& program, std::vector<std::string> arguments, const BenchTools& tools)
{
    // Reference programs get no extra environment and have their output captured.
    return ChildCommand{program, std::move(arguments), {}, true, tools.timeout};
}

std::optional<ReferenceRun> MeasureArb(const DigitSize& size, int threads, const BenchTools& tools,
                                       const platform::PrivateTempDir& dir, const InterruptWatch& watch, const ProgressLog& log)
{
    // The reference writes its digits into the shared directory; MeasureReference removes them
    // after the run.
    const std::string output = (dir.Path() / "reference.txt").string();
    const std::string what = std::string(size.label) + " arb, " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    return MeasureReference(what, ReferenceCommand(*tools.arb, {std::to_string(size.digits), std::to_string(threads), output}, tools),
                            dir, watch, log);
}

// MPFR and CLN, each once.
void MeasureSlowReferences(SizeResult& result, const BenchTools& tools, const platform::PrivateTempDir& dir,
                           const InterruptWatch& watch, const ProgressLog& log)
{
    const std::string label(result.size.label);
    const std::string digits = std::to_string(result.size.digits);
    const std::string output = (dir.Path() / "reference.txt").string();
    if (tools.mpfr)
        result.mpfr = MeasureReference(label + " mpfr", ReferenceCommand(*tools.mpfr, {digits, output}, tools), dir, watch, log);
    if (tools.cln) {
        // CLN gets only the digit count, and its output is not captured, so its figures are those
        // of the whole process, as its label says.
        ChildCommand command{*tools.cln, {digits}, {}, false, tools.timeout};
        result.cln = MeasureReference(label + " cln pi (whole process)", command, dir, watch, log);
    }
}

std::optional<ReferenceRun> MeasurePeer(const DigitSize& size, int threads, const BenchTools& tools,
                                        const InterruptWatch& watch, const ProgressLog& log)
{
    const std::string what = std::string(size.label) + " peer, " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    // The peer does not go through RunMeasurement because it prints compute= text, not JSON. It is
    // not given the directory, so nothing is emptied afterwards.
    ChildCommand command{*tools.peer, {std::to_string(size.digits), "-", std::to_string(threads)}, {}, true, tools.timeout};
    // compute= may appear on stderr as well as stdout.
    command.capture_stderr = true;
    log(what, "");
    ChildOutcome outcome;
    try {
        outcome = RunChild(command, watch);
    } catch (const std::system_error& e) {
        log(what, std::string("failed: ") + e.what());
        return std::nullopt;
    }
    const auto seconds = PeerComputeSeconds(outcome.output);
    if (!outcome.Succeeded() || !seconds) {
        // A failing exit is reported first; a clean exit without compute= is reported as such.
        log(what, "failed: " + (outcome.Succeeded() ? std::string("no compute= in its output") : outcome.Describe()));
        return std::nullopt;
    }
    log(what, Seconds(*seconds));
    // The seconds are the peer's own compute figure; processor time and peak memory cover its
    // whole process.
    return ReferenceRun{*seconds, outcome.cpu_seconds, outcome.peak_rss_mib};
}

}  // namespace

// rfind takes the last "compute=", and 8 skips its length; strtod skips leading whitespace. For
// example, "compute=1.5 ... compute=2.25" gives 2.25. "compute=abc" gives nothing because strtod
// consumes nothing, and negative or NaN values fail the check !(seconds >= 0).
std::optional<double> PeerComputeSeconds(const std::string& output)
{
    const std::size_t at = output.rfind("compute=");
    if (at == std::string::npos) return std::nullopt;
    const char* start = output.c_str() + at + 8;
    char* end = nullptr;
    const double seconds = std::strtod(start, &end);
    if (end == start || !(seconds >= 0)) return std::nullopt;
    return seconds;
}

// Takes the values by value, so sorting leaves the caller's vector alone. For example, {3,1,2}
// gives 2; {4,1,3,2} sorts to 1,2,3,4, middle is 2, and the result is (2+3)/2 = 2.5.
std::optional<double> Median(std::vector<double> values)
{
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

BenchTools FindTools(bool with_references)
{
    BenchTools tools;
    // Helpers beside the bench in the build folder; in the helper folder once installed.
    const fs::path bench = fs::read_symlink("/proc/self/exe");
    const fs::path here = bench.parent_path();
    const fs::path helpers = platform::InstalledHelperDir(here);
    // Each helper is looked for beside the bench first, then in the installed helper folder.
    const auto helper = [&](const char* name) {
        auto found = Executable(here / name);
        return found ? found : Executable(helpers / name);
    };
    // The measurement child without the drawing libraries; the bench itself where it is missing.
    tools.self = helper("korvex-bench-measure").value_or(bench);
    // sysconf returns -1 when it cannot tell; the count then falls back to 1.
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    tools.processors = processors > 0 ? static_cast<int>(processors) : 1;
    if (with_references) {
        tools.arb = helper("korvex-bench-arb");
        tools.mpfr = helper("korvex-bench-mpfr");
        // CLN's program is looked for only at this fixed system path.
        tools.cln = Executable("/usr/bin/pi");
    }
    return tools;
}

SizeResult MeasureSize(const DigitSize& size, const BenchTools& tools, const platform::PrivateTempDir& dir,
                       const InterruptWatch& watch, const ProgressLog& log, int rounds)
{
    // The round count is stored so the report can say how many runs each median covers.
    SizeResult result{size, rounds, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    std::vector<EngineRun> one, all;
    std::vector<ReferenceRun> arb_one, arb_two, peer_one, peer_all;
    std::vector<double> ratio_one, ratio_all;
    // Failed runs are dropped, so every median covers only the runs that finished.
    const auto keep = [](auto& runs, const auto& run) {
        if (run) runs.push_back(*run);
    };
    // The engine on `threads`, then the peer on as many, and their ratio.
    const auto engine_and_peer = [&](int threads, std::vector<EngineRun>& engine_runs,
                                     std::vector<ReferenceRun>& peer_runs, std::vector<double>& ratios) {
        const auto engine = MeasureEngineRun(size, threads, tools, dir, watch, log);
        keep(engine_runs, engine);
        if (!tools.peer) return;
        const auto peer = MeasurePeer(size, threads, tools, watch, log);
        keep(peer_runs, peer);
        // A ratio needs both runs of the same round and a positive peer time, and the reported
        // figure is the median of these ratios. For example, engine 10 and 12 s against peer 5 and
        // 8 s give ratios 2.0 and 1.5, so the median is 1.75, while the ratio of the medians would
        // be 11/6.5, about 1.69.
        if (engine && peer && peer->seconds > 0) ratios.push_back(engine->calc_wall / peer->seconds);
    };
    for (int round = 0; round < rounds; ++round) {
        engine_and_peer(1, one, peer_one, ratio_one);
        // On a 1-processor machine this repeats the 1-thread run.
        engine_and_peer(tools.processors, all, peer_all, ratio_all);
        if (tools.arb) {
            keep(arb_one, MeasureArb(size, 1, tools, dir, watch, log));
            keep(arb_two, MeasureArb(size, 2, tools, dir, watch, log));
        }
        // The slow references run once, after the first round's arb runs.
        if (round == 0) MeasureSlowReferences(result, tools, dir, watch, log);
    }
    result.engine_one = CombineRounds(one);
    result.engine_all = CombineRounds(all);
    result.arb_one = CombineRounds(arb_one);
    result.arb_two = CombineRounds(arb_two);
    result.peer_one = CombineRounds(peer_one);
    result.peer_all = CombineRounds(peer_all);
    result.peer_ratio_one = Median(ratio_one);
    result.peer_ratio_all = Median(ratio_all);
    return result;
}

namespace {

template <typename Run, typename Field>
double MedianOf(const std::vector<Run>& runs, Field field)
{
    std::vector<double> values;
    for (const Run& run : runs) values.push_back(field(run));
    // Gives 0 for no runs; both CombineRounds return earlier in that case.
    return Median(std::move(values)).value_or(0.0);
}

template <typename Run>
double LargestPeak(const std::vector<Run>& runs)
{
    double peak = 0;
    for (const Run& run : runs) peak = std::max(peak, run.peak_rss_mib);
    return peak;
}

}  // namespace

std::optional<EngineRun> CombineRounds(const std::vector<EngineRun>& runs)
{
    if (runs.empty()) return std::nullopt;
    // Checksum and validity start from the first run and are replaced below only by an invalid
    // run.
    EngineRun combined = runs.front();
    combined.calc_wall = MedianOf(runs, [](const EngineRun& r) { return r.calc_wall; });
    combined.calc_cpu = MedianOf(runs, [](const EngineRun& r) { return r.calc_cpu; });
    combined.write_wall = MedianOf(runs, [](const EngineRun& r) { return r.write_wall; });
    combined.series_wall = MedianOf(runs, [](const EngineRun& r) { return r.series_wall; });
    combined.join_wall = MedianOf(runs, [](const EngineRun& r) { return r.join_wall; });
    combined.final_wall = MedianOf(runs, [](const EngineRun& r) { return r.final_wall; });
    combined.peak_rss_mib = LargestPeak(runs);
    // The first invalid run decides the reported checksum.
    for (const EngineRun& run : runs)
        if (!run.valid) {
            combined.valid = false;
            combined.checksum = run.checksum;
            break;
        }
    return combined;
}

std::optional<ReferenceRun> CombineRounds(const std::vector<ReferenceRun>& runs)
{
    if (runs.empty()) return std::nullopt;
    return ReferenceRun{MedianOf(runs, [](const ReferenceRun& r) { return r.seconds; }),
                        MedianOf(runs, [](const ReferenceRun& r) { return r.cpu; }), LargestPeak(runs)};
}

// Uses the first "model name" line that has a colon, with spaces and tabs after the colon removed;
// for example, "model name\t: X" gives "X".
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

// Only lines that begin with '{' count, and nothing is parsed here; a later such line replaces any
// earlier one.
std::optional<std::string> LastJsonLine(const std::string& output)
{
    std::istringstream lines(output);
    std::optional<std::string> last;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with('{')) last = line;
    return last;
}

}  // namespace korvex::bench
