/*
 * Measures how each size's run would scale. TracedRun runs the engine once per processor count
 * with KORVEX_PROCS and KORVEX_TRACE set, parses the trace into a WorkTree and projects it onto
 * that many dedicated cores. MedianWall takes real, untraced runs on 1 and 2 threads to check the
 * model. MeasureSpan collects both into a SpanResult and calls SetSpeedups last, because each
 * speed-up divides by the 1-processor point. The formatters then read the finished results as a
 * text table, one JSON record per size, or curve data.
 */
#include "span_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace korvex::bench {

namespace {

// The point of `processors` (its speed-up still unset), or nothing when the run failed.
std::optional<SpanPoint> TracedRun(const DigitSize& size, int processors, const BenchTools& tools,
                                   const platform::PrivateTempDir& runs, const platform::PrivateTempDir& traces,
                                   const InterruptWatch& watch, const ProgressLog& log)
{
    // Each processor count writes its own trace file, so traces of different counts never
    // overwrite one another.
    const auto path = traces.Path() / ("trace-" + std::to_string(processors));
    const std::string count = std::to_string(processors);
    // A passive wait gives the cores to working threads when P threads share fewer.
    const EngineSetting setting{{{"KORVEX_PROCS", count}, {"KORVEX_TRACE", path.string()}, {"OMP_WAIT_POLICY", "passive"}},
                                " as a " + count + "-processor machine, traced"};
    const auto run = MeasureEngineRun(size, processors, tools, runs, watch, log, setting);
    // After a failed run no trace is read and the point is left out of the result.
    if (!run) return std::nullopt;
    std::ifstream in(path);
    try {
        // A run that succeeded but wrote no trace goes through the same catch as a malformed
        // trace, so both log the reason and drop the point.
        if (!in) throw std::runtime_error("no trace written");
        const WorkTree tree = ParseWorkTree(in);
        // The trace is removed only after it parsed; a trace that failed to parse stays in
        // `traces`.
        std::filesystem::remove(path);
        // The speed-up stays 0 here because it needs the 1-processor projection, which SetSpeedups
        // fills in once every point is in.
        return SpanPoint{processors, ProjectWorkTree(tree, processors), 0, run->valid, run->peak_rss_mib};
    } catch (const std::exception& e) {
        log(std::string(size.label) + " trace of " + count + " processors", std::string("failed: ") + e.what());
        return std::nullopt;
    }
}

// Rounds that fail are dropped before CombineRounds; when it gives nothing, the measurement is
// absent and later prints as "n/a".
std::optional<double> MedianWall(const DigitSize& size, int threads, int rounds, const BenchTools& tools,
                                 const platform::PrivateTempDir& runs, const InterruptWatch& watch, const ProgressLog& log)
{
    std::vector<EngineRun> done;
    for (int r = 0; r < rounds; ++r)
        if (auto run = MeasureEngineRun(size, threads, tools, runs, watch, log)) done.push_back(*run);
    const auto combined = CombineRounds(done);
    if (!combined) return std::nullopt;
    return combined->calc_wall;
}

std::string Fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "+3.1 %": how far the projection lies from the measured time.
std::string Deviation(const SpanResult& result, int processors, const std::optional<double>& measured)
{
    // Fixed already puts a minus on a negative value, so only a positive or zero deviation gets
    // "+". For example, a projection of 10.31 s against 10.0 s measured gives "+3.1 %", and 9.7 s
    // gives "-3.0 %". With no point for `processors`, or no positive measurement, the result is
    // "n/a".
    for (const auto& point : result.points)
        if (point.processors == processors && measured && *measured > 0)
        {
            std::string text = point.projection.seconds >= *measured ? "+" : "";
            text += Fixed(100.0 * (point.projection.seconds / *measured - 1.0), 1);
            text += " %";
            return text;
        }
    return "n/a";
}

std::string PathText(const Projection& projection)
{
    std::vector<std::pair<double, std::string>> phases;
    for (const auto& [phase, seconds] : projection.critical_path) phases.emplace_back(seconds, phase);
    // Reverse iterators over the ascending pairs put the largest time first; equal times fall back
    // to the phase name, also descending.
    std::sort(phases.rbegin(), phases.rend());
    std::string text;
    for (const auto& [seconds, phase] : phases) {
        // Phases under half a millisecond would print as 0.000, so they are left out. For example,
        // {fft 1.2, add 0.0004} prints "fft 1.200".
        if (seconds < 0.0005) continue;
        if (!text.empty()) text += ' ';
        text += phase;
        text += ' ';
        text += Fixed(seconds, 3);
    }
    return text;
}

}  // namespace

SpanResult MeasureSpan(const DigitSize& size, std::vector<int> processors, const BenchTools& tools,
                       const InterruptWatch& watch, const ProgressLog& log, int rounds)
{
    const platform::PrivateTempDir runs, traces;
    std::set<int> counts(processors.begin(), processors.end());
    // The 1-processor count is always traced, even when not asked for, because SetSpeedups divides
    // by it. The set also drops duplicate counts and orders them ascending, so the points come out
    // ascending.
    counts.insert(1);
    SpanResult result{size, {}, {}, {}};
    for (int p : counts)
        if (auto point = TracedRun(size, p, tools, runs, traces, watch, log)) result.points.push_back(*point);
    result.measured_one = MedianWall(size, 1, rounds, tools, runs, watch, log);
    result.measured_two = MedianWall(size, 2, rounds, tools, runs, watch, log);
    SetSpeedups(result);
    return result;
}

void SetSpeedups(SpanResult& result)
{
    double one = 0;
    for (const auto& point : result.points)
        if (point.processors == 1) one = point.projection.seconds;
    for (auto& point : result.points)
        point.speedup = one > 0 && point.projection.seconds > 0 ? one / point.projection.seconds : 0;
}

std::string FormatSpanTable(const std::vector<SpanResult>& results)
{
    std::ostringstream out;
    out << "size  procs  projected s  speed-up  work s  peak MiB  critical path by phase (s)\n";
    for (const auto& result : results) {
        for (const auto& point : result.points) {
            char line[160];
            std::snprintf(line, sizeof line, "%-5s %5d  %11.3f  %8.2f  %6.3f  %8.1f  ",
                          std::string(result.size.label).c_str(), point.processors, point.projection.seconds,
                          point.speedup, point.projection.work, point.peak_mib);
            // The fixed columns come first, then the variable-length critical path, then the flag
            // for a run whose digits were not valid.
            out << line << PathText(point.projection) << (point.valid ? "" : "  NOT Valid") << '\n';
        }
        const auto measured = [](const std::optional<double>& s) { return s ? Fixed(*s, 3) + " s" : std::string("n/a"); };
        out << std::string(result.size.label) << " measured: 1 thread " << measured(result.measured_one) << " (model "
            << Deviation(result, 1, result.measured_one) << "), 2 threads " << measured(result.measured_two) << " (model "
            << Deviation(result, 2, result.measured_two) << ")\n";
    }
    return out.str();
}

std::string FormatSpanJson(const std::vector<SpanResult>& results)
{
    std::string text;
    for (const auto& result : results) {
        nlohmann::json record{{"size", std::string(result.size.label)}};
        nlohmann::json measured = nlohmann::json::object();
        // A missing measurement is left out of the object rather than written as null.
        if (result.measured_one) measured["1"] = *result.measured_one;
        if (result.measured_two) measured["2"] = *result.measured_two;
        record["measured"] = measured;
        nlohmann::json span = nlohmann::json::object();
        for (const auto& point : result.points) {
            nlohmann::json path = nlohmann::json::object();
            for (const auto& [phase, seconds] : point.projection.critical_path) path[phase] = seconds;
            // The processor count is used as a text key, and nlohmann::json orders object keys as
            // strings, so "16" comes before "2" in the output.
            span[std::to_string(point.processors)] = {{"seconds", point.projection.seconds},
                                                      {"speedup", point.speedup},
                                                      {"work", point.projection.work},
                                                      {"critical_path", path},
                                                      {"peak_mib", point.peak_mib},
                                                      {"valid", point.valid}};
        }
        record["span"] = span;
        text += record.dump() + "\n";
    }
    return text;
}

std::vector<SpanCurveData> SpanCurves(const std::vector<SpanResult>& results)
{
    std::vector<SpanCurveData> curves;
    for (const auto& result : results) {
        SpanCurveData curve{std::string(result.size.label), {}, {}};
        for (const auto& point : result.points) curve.projected.emplace_back(point.processors, point.speedup);
        if (result.measured_one) {
            // The measured curve puts 1 thread at a speed-up of exactly 1. The 2-thread point is
            // the ratio of the medians, so 10 s and 5.5 s give 1.82. It needs both medians and a
            // positive 2-thread time.
            curve.measured.emplace_back(1, 1.0);
            if (result.measured_two && *result.measured_two > 0)
                curve.measured.emplace_back(2, *result.measured_one / *result.measured_two);
        }
        curves.push_back(curve);
    }
    return curves;
}

// True for an empty list; only the traced runs' validity is checked, not the measured runs.
bool AllSpanRunsValid(const std::vector<SpanResult>& results)
{
    for (const auto& result : results)
        for (const auto& point : result.points)
            if (!point.valid) return false;
    return true;
}

}  // namespace korvex::bench
