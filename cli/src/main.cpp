// korvex2-cli: the benchmark on a terminal.
#include <cstdio>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

#include "korvex/cli/interrupts.h"
#include "korvex/cli/machine.h"
#include "korvex/cli/options.h"
#include "korvex/cli/output.h"
#include "korvex/cli/terminal_frontend.h"
#include "korvex/platform/processors.h"
#include "korvex/platform/temp_dir.h"
#include "korvex/report_text.h"
#include "korvex/run_controller.h"

namespace {

using namespace korvex;

constexpr int kNoResult = 2;

void Tell(const std::string& text) { std::cerr << "korvex2-cli: " << text << std::endl; }

void PrintLines(const std::vector<std::string>& lines)
{
    for (const auto& line : lines) std::cout << line << '\n';
    std::cout.flush();
}

int Run(const cli::Options& options)
{
    platform::PrivateTempDir temp;
    cli::TerminalFrontend frontend(stderr, isatty(STDERR_FILENO) == 1);
    RunController controller(frontend, temp.Path());
    const cli::InterruptHandler interrupts([&] { return controller.RequestBreak(); },
                                           [&] {
                                               std::fputs("\nkorvex2-cli: interrupted\n", stderr);
                                               temp.Remove();
                                           },
                                           kNoResult);

    const auto machine = cli::DescribeThisMachine(temp.Path());
    if (!options.json) {
        PrintLines(cli::HeaderLines(machine));
        PrintLines({"", CoresLine(std::to_string(options.cores))});
    }
    if (const auto note = cli::CoresNote(options.cores)) std::cerr << *note << std::endl;

    const RunOutcome outcome = controller.Calculate({options.size, options.cores, options.keep_digits});

    if (options.json) {
        const cli::RunRecord record{std::string(options.size.label), options.size.digits, options.cores, &outcome,
                                    machine};
        std::cout << cli::ToJson(record).dump(2) << std::endl;
    } else {
        PrintLines(cli::ResultLines(outcome.report));
    }
    if (outcome.break_requested) Tell("the run was broken off; no result");
    if (!outcome.error.empty()) Tell(outcome.error);
    if (!outcome.kept_digits.empty()) Tell("digits kept in " + outcome.kept_digits.string());
    return cli::ExitStatus(outcome);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto parsed = cli::ParseCommandLine(arguments, platform::LogicalProcessorCount());
    if (const auto* exit = std::get_if<cli::Exit>(&parsed)) {
        auto& stream = exit->status == 0 ? std::cout : std::cerr;
        stream << exit->text << (exit->text.ends_with('\n') ? "" : "\n") << std::flush;
        return exit->status;
    }
    try {
        return Run(std::get<cli::Options>(parsed));
    } catch (const std::exception& e) {
        Tell(e.what());
        return kNoResult;
    }
}
