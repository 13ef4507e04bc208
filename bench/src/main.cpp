// korvex-bench [SIZE...] [--json|--csv] [--no-reference|--arb-only] [--timeout SECONDS] [--repeat N]
// Times the engine per size with 1 and with all threads beside the reference tools.
// korvex-bench --mul [--limbs N...] [--repeat N] [--peer PATH]: times the multiplication layer.
// korvex-bench --span P[,P...] SIZE... [--json] [--repeat N]: projects each size onto P cores.
#include "child_process.h"
#include "engine_measure.h"
#include "measurements.h"
#include "mul_bench.h"
#include "report.h"
#include "span_report.h"
#include "korvex/plot/chart.h"
#include "korvex/plot/span_chart.h"
#include "korvex/platform/temp_dir.h"
#include "korvex/product_info.h"

#include <CLI/CLI.hpp>

#include <cstring>
#include <exception>
#include <optional>
#include <iostream>
#include <string>
#include <vector>

namespace korvex::bench {
namespace {

constexpr int kExitFailed = 1;  // a run failed or its digits were wrong
// Usage status; RunSpan also returns it when every run was valid but the plot could not be
// written.
constexpr int kExitUsage = 2;

// -1 when the arguments are good; otherwise the exit status (0 after --help).
int Parse(CLI::App& app, int argc, char** argv)
{
    try {
        app.parse(argc, argv);
        return -1;
    } catch (const CLI::ParseError& e) {
        // CLI11's exit prints the help, version or error text and returns its status; a zero
        // status, as after --help or --version, ends the program with 0, and any other parse
        // failure ends it with 2.
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }
}

// Every label of kDigitSizes, used to restrict size arguments, so FindDigitSize finds each parsed
// label when its result is dereferenced later.
std::vector<std::string> SizeLabels()
{
    std::vector<std::string> labels;
    for (const auto& size : kDigitSizes) labels.emplace_back(size.label);
    return labels;
}

struct Options {
    // Used when no size is given; each one is passed unchecked to FindDigitSize, so each must stay
    // a kDigitSizes label.
    std::vector<std::string> labels{"128K", "256K", "512K", "1M", "2M", "4M", "8M"};
    bool json = false;
    bool csv = false;
    bool no_reference = false;
    bool arb_only = false;
    std::string peer;
    // 0 means no limit, as the option's help says.
    unsigned timeout = 0;
    int repeat = 1;
};

// Matches ProgressLog: an empty outcome marks a start. std::endl flushes, so each line shows while
// the child is still running.
void LogProgress(const std::string& what, const std::string& outcome)
{
    if (outcome.empty())
        std::cerr << "korvex-bench: " << what << " ..." << std::endl;
    else
        std::cerr << "korvex-bench: " << what << ": " << outcome << std::endl;
}

int RunBench(const Options& options)
{
    InterruptWatch watch;
    BenchTools tools = FindTools(!options.no_reference);
    // Drops MPFR and CLN after they are found, so arb alone remains; the option excludes
    // --no-reference.
    if (options.arb_only) tools.mpfr = tools.cln = std::nullopt;
    // A peer is taken even with --no-reference, since it is not looked up by FindTools.
    if (!options.peer.empty()) tools.peer = options.peer;
    tools.timeout = std::chrono::seconds(options.timeout);
    // One directory for every measurement of the run; the measuring functions empty it after each
    // child.
    const platform::PrivateTempDir dir;
    std::vector<SizeResult> results;
    for (const auto& label : options.labels)
        results.push_back(MeasureSize(*FindDigitSize(label), tools, dir, watch, LogProgress, options.repeat));
    // The processor count is the one used for the all-thread engine runs.
    const Machine machine{ProcessorName(), tools.processors};
    if (options.json)
        std::cout << FormatJson(results, machine);
    else if (options.csv)
        std::cout << FormatCsv(results, machine);
    else
        std::cout << FormatTable(results, machine);
    // Results are printed even when a digit check failed; only the exit status reports it.
    return AllValid(results) ? 0 : kExitFailed;
}

int MulMain(int argc, char** argv)
{
    CLI::App app{"Times the engine's multiplication layer against GMP's mpn_mul and FLINT's FFT."};
    MulOptions options;
    bool mul = false;
    // main sends argv[1] == "--mul" here, and this flag gives CLI11 an option to match it.
    app.add_flag("--mul", mul, "time the multiplication layer")->required();
    app.add_option("--limbs", options.limbs, "operand sizes in 64-bit limbs (default a ladder from 4000 to 1000000)")
        ->check(CLI::Range(1L, 1L << 28));
    app.add_option("--repeat", options.repeat, "rounds per size; each figure is their median")
        ->check(CLI::Range(1, 100));
    app.add_option("--peer", options.peer,
                   "a program run as PEER -r 1 LIMBS in every round, printing a row 'LIMBS GMP 1T 2T' of seconds "
                   "(without --limbs: powers of two from 8192 to 4194304 limbs and 3 % above each)")
        ->check(CLI::ExistingFile);
    if (const int status = Parse(app, argc, argv); status >= 0) return status;
    // FindTools(false) skips the reference lookup; only the online processor count is used.
    options.threads = static_cast<int>(FindTools(false).processors);
    try {
        return RunMulBench(options);
    } catch (const std::exception& e) {
        std::cerr << "korvex-bench --mul: " << e.what() << '\n';
        return kExitFailed;
    }
}

// An empty plot path means no picture is drawn.
struct SpanOptions {
    std::vector<int> processors;
    std::vector<std::string> labels;
    bool json = false;
    unsigned timeout = 0;
    int repeat = 1;
    std::string plot;
};

// Draws the span picture; false after saying why it could not.
bool WriteSpanPlot(const std::vector<SpanResult>& results, const std::string& path)
{
    std::vector<plot::SpanCurve> curves;
    for (const auto& data : SpanCurves(results)) {
        plot::SpanCurve curve{data.size_label, {}, {}};
        for (const auto& [x, y] : data.projected) curve.projected.push_back({x, y});
        for (const auto& [x, y] : data.measured) curve.measured.push_back({x, y});
        curves.push_back(curve);
    }
    const std::string error = plot::WriteChart(plot::SpanChart(curves), path);
    std::cerr << "korvex-bench: " << (error.empty() ? "span plot written to " + path : "span plot not written: " + error)
              << std::endl;
    return error.empty();
}

// "1,2,16,64" as counts from 1 to 1024; nothing when it is not such a list.
std::optional<std::vector<int>> ProcessorCounts(const std::string& text)
{
    std::vector<int> counts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(',', from);
        const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (item.empty() || item.size() > 4 || item.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        const int count = std::stoi(item);
        if (count < 1 || count > 1024) return std::nullopt;
        counts.push_back(count);
        // The last item has been read; a trailing comma would have produced an empty item instead.
        if (comma == std::string::npos) return counts;
        from = comma + 1;
    }
}

int RunSpan(const SpanOptions& options)
{
    InterruptWatch watch;
    BenchTools tools = FindTools(false);
    tools.timeout = std::chrono::seconds(options.timeout);
    std::vector<SpanResult> results;
    for (const auto& label : options.labels)
        results.push_back(MeasureSpan(*FindDigitSize(label), options.processors, tools, watch, LogProgress, options.repeat));
    std::cout << (options.json ? FormatSpanJson(results) : FormatSpanTable(results));
    // The table is printed before any plot is tried, so a failed plot does not lose the results.
    const bool plotted = options.plot.empty() || WriteSpanPlot(results, options.plot);
    // Invalid runs decide the status before a failed plot does: 1 comes before 2.
    if (!AllSpanRunsValid(results)) return kExitFailed;
    return plotted ? 0 : kExitUsage;
}

// main comes here whenever any argument is --span or starts with "--span=".
int SpanMain(int argc, char** argv)
{
    CLI::App app{"Runs each size as machines of P processors and projects its time onto P dedicated cores."};
    SpanOptions options;
    std::string counts;
    app.add_option("--span", counts, "processor counts, comma-separated, each 1 to 1024 (1 is always added)")
        ->required()
        ->check(CLI::Validator([](std::string& value) { return ProcessorCounts(value) ? "" : "not a list of 1 to 1024"; }, "P[,P...]"));
    // Unlike the default mode, sizes have no default here and must be given.
    app.add_option("sizes", options.labels, "size labels")->required()->check(CLI::IsMember(SizeLabels()));
    app.add_flag("--json", options.json, "one JSON record per size");
    app.add_option("--timeout", options.timeout, "seconds after which one measurement is stopped (0: no limit)");
    app.add_option("--repeat", options.repeat, "real 1- and 2-thread runs per size; their median is shown")
        ->check(CLI::Range(1, 100));
    app.add_option("--plot", options.plot, "draw the projected speed-ups into FILE (.svg or .png)")
        ->check(CLI::Validator([](std::string& value) { return plot::PlotPathProblem(value); }, "FILE"));
    if (const int status = Parse(app, argc, argv); status >= 0) return status;
    options.processors = *ProcessorCounts(counts);
    try {
        return RunSpan(options);
    } catch (const Interrupted& e) {
        std::cerr << "korvex-bench: " << e.what() << '\n';
        // 128 plus the signal number, the status shells report for a process ended by that signal.
        return 128 + e.signal();
    } catch (const std::exception& e) {
        std::cerr << "korvex-bench --span: " << e.what() << '\n';
        return kExitFailed;
    }
}

int BenchMain(int argc, char** argv)
{
    CLI::App app{"Times the pi engine per size with 1 and with all threads, beside Arb, MPFR and CLN."};
    Options options;
    app.add_option("sizes", options.labels, "size labels (default 128K to 8M)")->check(CLI::IsMember(SizeLabels()));
    auto* json = app.add_flag("--json", options.json, "print the results as JSON");
    // Giving both --json and --csv is a usage error.
    app.add_flag("--csv", options.csv, "print the results as CSV")->excludes(json);
    auto* engine_only = app.add_flag("--no-reference", options.no_reference, "time the engine only");
    app.add_flag("--arb-only", options.arb_only, "of the reference tools, run arb only")->excludes(engine_only);
    app.add_option("--peer", options.peer,
                   "a program that prints compute=SECONDS for `PROGRAM DIGITS - THREADS`, timed in the same rounds")
        ->check(CLI::ExistingFile);
    app.add_option("--timeout", options.timeout, "seconds after which one measurement is stopped (0: no limit)");
    app.add_option("--repeat", options.repeat,
                   "rounds per size, engine and arb alternating; each figure is their median (MPFR and CLN run once)")
        ->check(CLI::Range(1, 100));
    // --version prints and ends through Parse with status 0.
    app.set_version_flag("--version", "korvex-bench " + std::string(kVersion), "print the version and exit");
    if (const int status = Parse(app, argc, argv); status >= 0) return status;
    try {
        return RunBench(options);
    } catch (const Interrupted& e) {
        std::cerr << "korvex-bench: " << e.what() << '\n';
        return 128 + e.signal();
    } catch (const std::exception& e) {
        std::cerr << "korvex-bench: " << e.what() << '\n';
        return kExitFailed;
    }
}

}  // namespace
}  // namespace korvex::bench

int main(int argc, char** argv)
{
    // --measure and --mul are recognised only as the first argument; --measure is how the bench
    // starts itself as the measurement child.
    if (argc > 1 && std::strcmp(argv[1], "--measure") == 0) return korvex::bench::MeasureCommand(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--mul") == 0) return korvex::bench::MulMain(argc, argv);
    // --span is looked for anywhere, so it selects span mode even after size labels.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--span") == 0 || std::strncmp(argv[i], "--span=", 7) == 0)
            return korvex::bench::SpanMain(argc, argv);
    return korvex::bench::BenchMain(argc, argv);
}
