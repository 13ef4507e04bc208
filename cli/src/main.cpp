// korvex2-cli: the benchmark on a terminal.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <iostream>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "korvex/cli/batch_output.h"
#include "korvex/batch/batch_session.h"
#include "korvex/cli/batch_printer.h"
#include "korvex/cli/interrupts.h"
#include "korvex/cli/machine.h"
#include "korvex/cli/options.h"
#include "korvex/cli/output.h"
#include "korvex/cli/output_format.h"
#include "korvex/cli/per_core_session.h"
#include "korvex/cli/stress_plot.h"
#include "korvex/cli/stress_session.h"
#include "korvex/cli/terminal_frontend.h"
#include "korvex/digit_proof.h"
#include "korvex/memory_estimate.h"
#include "korvex/platform/affinity.h"
#include "korvex/platform/memory.h"
#include "korvex/platform/process.h"
#include "korvex/platform/processors.h"
#include "korvex/platform/temp_dir.h"
#include "korvex/report_text.h"
#include "korvex/run_controller.h"

namespace {

using namespace korvex;

constexpr int kNoResult = 2;
constexpr std::chrono::minutes kPlotRedrawEvery{1};

void Tell(const std::string& text) { std::cerr << "korvex2-cli: " << text << std::endl; }

// Output that cannot be written (a full disk, a closed pipe) ends the program
// with status 2 instead of a result nobody sees.
class OutputLost : public std::runtime_error {
public:
    explicit OutputLost(int error)
        : std::runtime_error(std::string("cannot write the output: ") + std::strerror(error != 0 ? error : EIO))
    {
    }
};

void CheckOutput()
{
    errno = 0;
    std::cout.flush();
    if (!std::cout.good()) throw OutputLost(errno);
}

// Nothing at all for no lines: a form with nothing to say at a step leaves
// standard output alone.
void PrintLines(const std::vector<std::string>& lines)
{
    if (lines.empty()) return;
    for (const auto& line : lines) std::cout << line << '\n';
    CheckOutput();
}

// A closed standard output is reported before anything runs: its descriptor would
// otherwise be handed to the first file the program opens. A closed standard
// error gets /dev/null for the same reason.
bool StandardOutputOpen()
{
    if (fcntl(STDERR_FILENO, F_GETFD) < 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0 && null != STDERR_FILENO) close(null);
    }
    return fcntl(STDOUT_FILENO, F_GETFD) >= 0;
}

void SayInterrupted() { std::fputs("\nkorvex2-cli: interrupted\n", stderr); }

// What every mode that runs the engine stands on: the private folder, the
// terminal front end and the run controller, and the form chosen for stdout.
struct RunSetup {
    RunSetup(const cli::Options& options, const cli::OutputFormat& format) : options(options), format(format) {}

    // Ctrl-C: the first one calls `on_break`; a second one ends the program at
    // once, and no child, part file or private folder is left behind.
    cli::InterruptHandler Interrupts(std::function<bool()> on_break)
    {
        return {std::move(on_break),
                [this] {
                    SayInterrupted();
                    platform::KillChildProcessGroups();
                    controller.AbandonCopy();
                    temp.Remove();
                },
                kNoResult};
    }

    // The machine header and the cores line (as the format has them), and the cores note.
    sysinfo::HeaderLabels Introduce() const
    {
        std::string probe_note;
        auto machine = cli::DescribeThisMachine(temp.Path(), probe_note);
        if (!probe_note.empty()) Tell(probe_note);
        PrintLines(format.Introduction(machine, options.cores));
        // The per-core test runs one thread by design: no note about the tables.
        const auto note = options.per_core ? std::nullopt : cli::CoresNote(options.cores);
        if (note) std::cerr << *note << std::endl;
        return machine;
    }

    const cli::Options& options;
    const cli::OutputFormat& format;
    platform::PrivateTempDir temp;
    cli::TerminalFrontend frontend{stderr, isatty(STDERR_FILENO) == 1};
    RunController controller{frontend, temp.Path()};
};

// The OpenMP variable that allows the engine fewer threads than the machine has
// processors; nothing when none does.  The run then uses that many cores.
std::optional<platform::ThreadLimit> TeamLimit()
{
    auto limit = platform::OpenMpThreadLimit();
    if (limit && limit->threads >= platform::LogicalProcessorCount()) limit.reset();
    return limit;
}

int RunSingle(const cli::Options& options, const cli::OutputFormat& format)
{
    RunSetup setup(options, format);
    const auto interrupts = setup.Interrupts([&] { return setup.controller.RequestBreak(); });

    const auto machine = setup.Introduce();
    RunRequest request{options.size, options.cores, options.keep_digits};
    request.prove = options.prove;
    const RunOutcome outcome = setup.controller.Calculate(request);

    const cli::RunRecord record{std::string(options.size.label), options.size.digits, options.cores, &outcome,
                                machine};
    PrintLines(format.SingleRun(record));
    for (const auto& note : cli::OutcomeNotes(outcome)) Tell(note);
    return cli::ExitStatus(outcome);
}

void TellKeptDigits(const std::vector<RunOutcome>& outcomes)
{
    for (auto run = outcomes.size(); run > 0; --run) {
        const auto& kept = outcomes[run - 1].kept_digits;
        if (kept.empty()) continue;
        Tell("digits of run " + std::to_string(run) + " kept in " + kept.string());
        return;
    }
}

int RunBatch(const cli::Options& options, const cli::OutputFormat& format)
{
    RunSetup setup(options, format);
    cli::BatchPrinter printer(setup.frontend, {options.size, options.cores}, format, std::cout, std::cerr);
    batch::BatchSession session(batch::ControllerCalculation(setup.controller), printer);
    const auto interrupts = setup.Interrupts([&] { return session.RequestStop(); });

    const auto machine = setup.Introduce();
    const batch::SessionResult result =
        session.Run({{options.size, options.cores, options.keep_digits, false, options.prove}, *options.batch_runs});
    if (printer.OutputError() != 0) throw OutputLost(printer.OutputError());
    CheckOutput();

    const cli::BatchRecord record{std::string(options.size.label), options.size.digits, options.cores,
                                  *options.batch_runs, &result.report, result.log, machine};
    PrintLines(format.BatchEnd(record));
    const bool broken = result.report.summary.broken;
    if (broken) Tell("the batch was broken off after run " + std::to_string(result.outcomes.size()) + "; no batch result");
    TellKeptDigits(result.outcomes);
    return batch::BatchExitStatus(result);
}

// Draws the stability test's plot of what ran and says where, or why not.
template <class Settings, class Result>
bool WritePlot(const Settings& settings, const Result& result, const std::filesystem::path& path)
{
    const std::string error = cli::WriteStressPlot(settings, result, path);
    const auto runs = result.timeline.size();
    Tell(error.empty() ? "plot of " + std::to_string(runs) + (runs == 1 ? " run" : " runs") + " written to " +
                             path.string()
                       : error);
    return error.empty();
}

// Redraws the plot of the runs so far at most once a minute while the test runs,
// so a machine that hangs or resets leaves the picture of its last minutes. A
// redraw that fails is left to the final one to report.
template <class Settings, class Result>
std::function<void(const Result&)> RedrawPlotNowAndThen(const Settings& settings, const std::filesystem::path& path)
{
    return [settings, path, last = std::chrono::steady_clock::now()](const Result& so_far) mutable {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < kPlotRedrawEvery) return;
        last = now;
        cli::WriteStressPlot(settings, so_far, path, true);
    };
}

// A lost picture is a failure of its own; a failed test keeps its status.
int WithPlotStatus(int status, bool plotted) { return status == 0 && !plotted ? kNoResult : status; }

// A size that cannot start is a wrong choice, not an unstable machine.
bool SizeFits(const cli::Options& options)
{
    const auto refusal =
        MemoryRefusal(options.size.label, options.size.digits, platform::AvailableMemoryBytes(),
                      options.per_core ? 1 : options.cores);
    if (refusal) Tell(*refusal);
    return !refusal;
}

int RunStress(const cli::Options& options, const cli::OutputFormat& format)
{
    if (!SizeFits(options)) return kNoResult;
    RunSetup setup(options, format);
    const cli::StressSettings settings{options.size, options.cores, *options.stress};
    cli::StressHooks hooks;
    hooks.run_one = [&](int number) {
        RunOutcome outcome =
            setup.controller.Calculate({options.size, options.cores, std::nullopt, false, options.prove});
        if (!outcome.error.empty()) Tell("run " + std::to_string(number) + ": " + outcome.error);
        return outcome;
    };
    hooks.announce = [&](std::string_view note) { setup.frontend.Announce(std::string(note)); };
    if (options.plot)
        hooks.after_run = RedrawPlotNowAndThen<cli::StressSettings, cli::StressResult>(settings, *options.plot);
    cli::StressSession session(settings, hooks, std::cout, format);
    const auto interrupts = setup.Interrupts([&] { return session.RequestStop(); });

    const auto machine = setup.Introduce();
    PrintLines(format.Heading("Stability test: " + std::string(options.size.label) + " for " +
                                    cli::StressDurationText(*options.stress) +
                                    ", Ctrl-C ends it after the current run"));
    const cli::StressResult result = session.Run();
    const bool plotted = !options.plot || WritePlot(settings, result, *options.plot);
    // Nobody reads the summary of a test whose lines were lost: it stops after the
    // run in progress and says why where it still can.
    if (result.end == cli::StressEnd::OutputLost) {
        Tell(result.failure);
        return cli::StressExitStatus(result);
    }
    PrintLines(format.StressEnd(settings, result, machine));
    return WithPlotStatus(cli::StressExitStatus(result), plotted);
}

// The chosen processors where they sit, or nothing (told) when one of them is not
// open to this process.
std::optional<std::vector<platform::ProcessorPlace>> ChosenProcessors(const cli::PerCoreOptions& per_core)
{
    const std::vector<int> allowed = platform::AllowedProcessors();
    const std::vector<int> chosen = per_core.processors.value_or(allowed);
    std::vector<platform::ProcessorPlace> places;
    for (const int processor : chosen) {
        if (std::find(allowed.begin(), allowed.end(), processor) == allowed.end()) {
            Tell("processor " + std::to_string(processor) + " is not one this program may run on; it may use " +
                 std::to_string(allowed.size()) + " processors");
            return std::nullopt;
        }
        places.push_back(platform::PlaceOf(processor));
    }
    if (!places.empty()) return places;
    Tell("no processor to test");
    return std::nullopt;
}

// One run of one thread kept on `processor`; a processor that cannot be used is
// a run without a result.
RunOutcome PinnedRun(RunController& controller, const DigitSize& size, int processor)
{
    std::optional<platform::ThreadPin> pin;
    try {
        pin.emplace(processor);
    } catch (const std::system_error& e) {
        RunOutcome outcome;
        outcome.error = e.what();
        return outcome;
    }
    return controller.Calculate({size, 1, std::nullopt});
}

int RunPerCore(const cli::Options& options, const cli::OutputFormat& format)
{
    if (!SizeFits(options)) return kNoResult;
    const auto processors = ChosenProcessors(*options.per_core);
    if (!processors) return kNoResult;
    RunSetup setup(options, format);
    const cli::PerCoreSettings settings{options.size, *options.stress, options.per_core->slice, *processors,
                                        options.per_core->keep_going};
    cli::PerCoreHooks hooks;
    hooks.run_one = [&](int processor, int number) {
        RunOutcome outcome = PinnedRun(setup.controller, options.size, processor);
        if (!outcome.error.empty()) Tell("run " + std::to_string(number) + ": " + outcome.error);
        return outcome;
    };
    hooks.announce = [&](std::string_view note) { setup.frontend.Announce(std::string(note)); };
    if (options.plot)
        hooks.after_run = RedrawPlotNowAndThen<cli::PerCoreSettings, cli::PerCoreResult>(settings, *options.plot);
    cli::PerCoreSession session(settings, hooks, std::cout, format);
    const auto interrupts = setup.Interrupts([&] { return session.RequestStop(); });

    const auto machine = setup.Introduce();
    PrintLines(format.Heading("Per-core stability test: " + std::string(options.size.label) + " on " +
                                    std::to_string(processors->size()) + " processors, " +
                                    cli::StressDurationText(options.per_core->slice) + " each in turn, for " +
                                    cli::StressDurationText(*options.stress) +
                                    ", Ctrl-C ends it after the current run"));
    const cli::PerCoreResult result = session.Run();
    const bool plotted = !options.plot || WritePlot(settings, result, *options.plot);
    if (result.end == cli::StressEnd::OutputLost) {
        Tell(result.ending);
        return cli::PerCoreExitStatus(result);
    }
    PrintLines(format.PerCoreEnd(settings, result, machine));
    return WithPlotStatus(cli::PerCoreExitStatus(result), plotted);
}

// --verify-file: the file's checksum window and its last digits, no run. Exit 0
// for a valid file, 1 for a file that is not, 2 when it cannot be read.
int RunVerifyFile(const cli::Options& options, const cli::OutputFormat& format)
{
    const auto& path = *options.verify_file;
    const FileVerification verification = VerifyDigitFile(path, platform::LogicalProcessorCount());
    PrintLines(format.Verification(path, verification));
    if (!verification.crc.empty() && !verification.checksum_valid)
        Tell("the checksum is not the known one of a " + verification.size_label + " file");
    if (!verification.proof.failure.empty()) Tell(verification.proof.failure);
    return verification.valid ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // A reader that went away (| head -1) is an output error, told and cleaned up
    // like any other, not a silent death that leaves the private folder.
    std::signal(SIGPIPE, SIG_IGN);
    if (!StandardOutputOpen()) {
        Tell(std::string("cannot write the output: ") + std::strerror(EBADF));
        return kNoResult;
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto limit = TeamLimit();
    const auto parsed = cli::ParseCommandLine(arguments, limit ? limit->threads : platform::LogicalProcessorCount());
    if (const auto* exit = std::get_if<cli::Exit>(&parsed)) {
        auto& stream = exit->status == 0 ? std::cout : std::cerr;
        stream << exit->text << (exit->text.ends_with('\n') ? "" : "\n") << std::flush;
        if (!stream.good()) return kNoResult;
        return exit->status;
    }
    if (const auto note = platform::TempParentNote()) Tell(*note);
    try {
        const auto& options = std::get<cli::Options>(parsed);
        if (limit && !options.verify_file)
            std::cerr << "note: " << limit->variable << " limits the engine's team; the run uses " << limit->threads
                      << (limit->threads == 1 ? " core" : " cores") << std::endl;
        const cli::OutputFormat& format = cli::ChosenFormat(options.json);
        if (options.verify_file) return RunVerifyFile(options, format);
        if (options.per_core) return RunPerCore(options, format);
        if (options.stress) return RunStress(options, format);
        return options.batch_runs ? RunBatch(options, format) : RunSingle(options, format);
    } catch (const std::exception& e) {
        Tell(e.what());
        return kNoResult;
    }
}
