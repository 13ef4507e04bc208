// korvex2-cli: the benchmark on a terminal.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <iostream>
#include <string>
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
#include "korvex/cli/stress_session.h"
#include "korvex/cli/terminal_frontend.h"
#include "korvex/memory_estimate.h"
#include "korvex/platform/memory.h"
#include "korvex/platform/process.h"
#include "korvex/platform/processors.h"
#include "korvex/platform/temp_dir.h"
#include "korvex/report_text.h"
#include "korvex/run_controller.h"

namespace {

using namespace korvex;

constexpr int kNoResult = 2;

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

void PrintLines(const std::vector<std::string>& lines)
{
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

// What a second Ctrl-C does before the program ends: no child, part file or
// private folder is left behind.
std::function<void()> QuitAtOnce(platform::PrivateTempDir& temp, RunController& controller)
{
    return [&temp, &controller] {
        SayInterrupted();
        platform::KillChildProcessGroups();
        controller.AbandonCopy();
        temp.Remove();
    };
}

// The machine header and the cores line (not with --json), and the cores note.
sysinfo::HeaderLabels Introduce(const platform::PrivateTempDir& temp, const cli::Options& options)
{
    std::string probe_note;
    auto machine = cli::DescribeThisMachine(temp.Path(), probe_note);
    if (!probe_note.empty()) Tell(probe_note);
    if (!options.json) {
        PrintLines(cli::HeaderLines(machine));
        PrintLines({"", CoresLine(std::to_string(options.cores))});
    }
    if (const auto note = cli::CoresNote(options.cores)) std::cerr << *note << std::endl;
    return machine;
}

int RunSingle(const cli::Options& options)
{
    platform::PrivateTempDir temp;
    cli::TerminalFrontend frontend(stderr, isatty(STDERR_FILENO) == 1);
    RunController controller(frontend, temp.Path());
    const cli::InterruptHandler interrupts([&] { return controller.RequestBreak(); }, QuitAtOnce(temp, controller),
                                           kNoResult);

    const auto machine = Introduce(temp, options);
    const RunOutcome outcome = controller.Calculate({options.size, options.cores, options.keep_digits});

    if (options.json) {
        const cli::RunRecord record{std::string(options.size.label), options.size.digits, options.cores, &outcome,
                                    machine};
        std::cout << cli::JsonText(cli::ToJson(record), 2) << '\n';
        CheckOutput();
    } else {
        PrintLines(cli::ResultLines(outcome.report));
    }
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

int RunBatch(const cli::Options& options)
{
    platform::PrivateTempDir temp;
    cli::TerminalFrontend frontend(stderr, isatty(STDERR_FILENO) == 1);
    RunController controller(frontend, temp.Path());
    cli::BatchPrinter printer(frontend, {options.size, options.cores, options.json}, std::cout, std::cerr);
    batch::BatchSession session(batch::ControllerCalculation(controller), printer);
    const cli::InterruptHandler interrupts([&] { return session.RequestStop(); }, QuitAtOnce(temp, controller),
                                           kNoResult);

    const auto machine = Introduce(temp, options);
    const batch::SessionResult result =
        session.Run({{options.size, options.cores, options.keep_digits}, *options.batch_runs});
    if (printer.OutputError() != 0) throw OutputLost(printer.OutputError());
    CheckOutput();

    if (options.json) {
        const cli::BatchRecord record{std::string(options.size.label), options.size.digits, options.cores,
                                      *options.batch_runs, &result.report, result.log, machine};
        std::cout << cli::JsonText(cli::BatchJson(record)) << '\n';
        CheckOutput();
    }
    const bool broken = result.report.summary.broken;
    if (broken) Tell("the batch was broken off after run " + std::to_string(result.outcomes.size()) + "; no batch result");
    TellKeptDigits(result.outcomes);
    return batch::BatchExitStatus(result);
}

int RunStress(const cli::Options& options)
{
    // A size that cannot start is a wrong choice, not an unstable machine.
    const auto refusal =
        MemoryRefusal(options.size.label, options.size.digits, platform::AvailableMemoryBytes());
    if (refusal) {
        Tell(*refusal);
        return kNoResult;
    }
    platform::PrivateTempDir temp;
    cli::TerminalFrontend frontend(stderr, isatty(STDERR_FILENO) == 1);
    RunController controller(frontend, temp.Path());
    const cli::StressSettings settings{options.size, options.cores, *options.stress, options.json};
    cli::StressHooks hooks;
    hooks.run_one = [&](int number) {
        RunOutcome outcome = controller.Calculate({options.size, options.cores, std::nullopt});
        if (!outcome.error.empty()) Tell("run " + std::to_string(number) + ": " + outcome.error);
        return outcome;
    };
    hooks.announce = [&](std::string_view note) { frontend.Announce(std::string(note)); };
    cli::StressSession session(settings, hooks, std::cout);
    const cli::InterruptHandler interrupts([&] { return session.RequestStop(); },
                                           [&] {
                                               SayInterrupted();
                                               temp.Remove();
                                           },
                                           kNoResult);

    const auto machine = Introduce(temp, options);
    if (!options.json) PrintLines({"Stability test: " + std::string(options.size.label) + " for " +
                                   cli::StressDurationText(*options.stress) + ", Ctrl-C ends it after the current run"});
    const cli::StressResult result = session.Run();
    if (options.json)
        std::cout << cli::JsonText(cli::StressJson(settings, result, machine)) << std::endl;
    else
        PrintLines(cli::StressSummaryLines(result));
    return cli::StressExitStatus(result);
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
    const auto parsed = cli::ParseCommandLine(arguments, platform::LogicalProcessorCount());
    if (const auto* exit = std::get_if<cli::Exit>(&parsed)) {
        auto& stream = exit->status == 0 ? std::cout : std::cerr;
        stream << exit->text << (exit->text.ends_with('\n') ? "" : "\n") << std::flush;
        if (!stream.good()) return kNoResult;
        return exit->status;
    }
    if (const auto note = platform::TempParentNote()) Tell(*note);
    try {
        const auto& options = std::get<cli::Options>(parsed);
        if (options.stress) return RunStress(options);
        return options.batch_runs ? RunBatch(options) : RunSingle(options);
    } catch (const std::exception& e) {
        Tell(e.what());
        return kNoResult;
    }
}
