/*
 * Runs calcpi once in this process and prints its timings as one JSON line on stdout. The engine's
 * text callback has no context, so a function-local static TextStopwatch records times from the
 * texts it sends. The second text starts the calculation clock and "total   cputime =" stops it,
 * while dot, "\nbs " and "div " texts mark the join, series and final phases. MeasureEngine then
 * derives the figures, checks the digit file's CRC32 against the label and removes the file.
 * MeasureCommand parses the child command line before that.
 */
#include "engine_measure.h"

#include "instant.h"
#include "korvex/checksum.h"
#include "korvex/digit_sizes.h"
#include "korvex_engine.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <system_error>
#include <vector>

namespace korvex::bench {

namespace {

// calcpi's callback carries no context, so the one run of this process keeps its
// stopwatch here.  Only the calling thread sends the timed texts; team threads send
// progress texts and touch nothing but the counter.
struct TextStopwatch {
    // Atomic because team threads send progress texts and increment it too.
    std::atomic<int> texts{0};
    Instant start;
    Instant stop;
    bool started = false;
    bool stopped = false;
    bool file_failed = false;
    // Phase marks: the last ".\n" before the series text is sent just before the
    // join passes; the series text ends them; "div     " opens the final combination.
    std::atomic<double> last_dot{0};
    double series_text = 0;
    double series_wallclock = 0;  // the engine's own "bs ... wallclock" figure
    double final_start = 0;
};

TextStopwatch& RunStopwatch()
{
    // A single static serves the whole process and nothing resets it, so each process takes
    // exactly one measurement.
    static TextStopwatch stopwatch;
    return stopwatch;
}

std::int32_t OnEngineText(const char* text)
{
    TextStopwatch& watch = RunStopwatch();
    // Every text is counted, dots included, so "second" means the second text of any kind.
    const int index = ++watch.texts;
    if (std::strcmp(text, ".\n") == 0) {
        watch.last_dot.store(Instant::Now().wall);
        // Dots only move the last-dot mark and return before the start, stop and file checks.
        return 1;
    }
    if (std::strncmp(text, "\nbs ", 4) == 0) {
        watch.series_text = Instant::Now().wall;
        // atof reads the number just after the 11-character "wallclock =" prefix.
        if (const char* w = std::strstr(text, "wallclock =")) watch.series_wallclock = std::atof(w + 11);
    } else if (std::strncmp(text, "div ", 4) == 0) {
        watch.final_start = Instant::Now().wall;
    }
    if (index == 2) {
        watch.start = Instant::Now();
        watch.started = true;
    } else if (std::strstr(text, "total   cputime =")) {
        watch.stop = Instant::Now();
        watch.stopped = true;
    } else if (std::strstr(text, "**** File not open")) {
        watch.file_failed = true;
    }
    return 1;
}

std::filesystem::path DigitFilePath(const EngineRequest& request)
{
    // Sizes above kRawDigitThreshold get a .RAW file and smaller ones a .txt file; the name
    // carries the label and core count.
    const bool raw = request.digits > kRawDigitThreshold;
    return request.directory / ("engine-" + request.label + "-" + std::to_string(request.cores) + (raw ? ".RAW" : ".txt"));
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

int Fail(nlohmann::json result, const std::string& error)
{
    result["error"] = error;
    std::cout << result.dump() << std::endl;
    return 1;
}

}  // namespace

int MeasureEngine(const EngineRequest& request)
{
    const std::filesystem::path path = DigitFilePath(request);
    nlohmann::json result{{"label", request.label}, {"digits", request.digits}, {"cores", request.cores}};
    calcpi(request.digits, path.c_str(), request.cores, OnEngineText);
    const Instant returned = Instant::Now();
    const TextStopwatch& watch = RunStopwatch();
    std::error_code ignored;
    // Without both the start and stop texts there is no timing, so the partial file is removed and
    // a JSON error is printed.
    if (!watch.started || !watch.stopped) {
        std::filesystem::remove(path, ignored);
        return Fail(result, "the engine did not finish its computation");
    }
    if (watch.file_failed) return Fail(result, "the engine could not create its digit file " + path.string());
    result["calc_wall"] = watch.stop.wall - watch.start.wall;
    result["calc_cpu"] = watch.stop.cpu - watch.start.cpu;
    result["write_wall"] = returned.wall - watch.stop.wall;
    // The join runs from the last progress dot to the series text; series_wall takes it out of the
    // engine's own figure, so a wallclock of 10.0 and a join of 1.5 give 8.5.
    const double join_wall = watch.series_text - watch.last_dot.load();
    result["join_wall"] = join_wall;
    result["series_wall"] = watch.series_wallclock - join_wall;
    // The final combination runs from the "div " text to the stop text.
    result["final_wall"] = watch.stop.wall - watch.final_start;
    result["file_bytes"] = FileSizeOrZero(path);
    try {
        // The checksum is lower-cased before it is stored and compared with the label's expected
        // value.
        const std::string checksum = Lower(FileCrc32(path));
        result["checksum"] = checksum;
        result["valid"] = ChecksumMatches(checksum, request.label);
    } catch (const std::system_error& e) {
        std::filesystem::remove(path, ignored);
        return Fail(result, e.what());
    }
    std::filesystem::remove(path, ignored);
    std::cout << result.dump() << std::endl;
    return 0;
}

int MeasureCommand(int argc, char** argv)
{
    CLI::App app{"korvex-bench measurement child"};
    EngineRequest request;
    bool measure = false;
    std::vector<std::string> labels;
    // The accepted labels come from kDigitSizes, so --label takes only known sizes.
    for (const auto& size : kDigitSizes) labels.emplace_back(size.label);
    app.add_flag("--measure", measure, "run one engine measurement")->required();
    app.add_option("--label", request.label)->required()->check(CLI::IsMember(labels));
    app.add_option("--digits", request.digits)->required()->check(CLI::PositiveNumber);
    app.add_option("--cores", request.cores)->required()->check(CLI::PositiveNumber);
    app.add_option("--dir", request.directory)->required()->check(CLI::ExistingDirectory);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help or error text; help returns 0 and any real parse error maps to
        // 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    try {
        return MeasureEngine(request);
    } catch (const std::exception& e) {
        std::cerr << "korvex-bench --measure: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace korvex::bench
