/*
 * Declares the --per-core option group on the CLI11 app, then turns the collected strings and
 * flags into Options.per_core after parsing. AddPerCoreOptions must run before parsing, with
 * arguments that outlive the parse since CLI11 writes into its fields. ApplyPerCoreOptions must
 * run after options.stress is set.
 */
#include "korvex/cli/per_core_options.h"

#include <CLI/CLI.hpp>

#include "korvex/cli/per_core_session.h"
#include "korvex/cli/stress_session.h"

namespace korvex::cli {

namespace {

// Captures by value so both message strings live inside the returned validator; the captureless
// lambdas passed in convert to the function pointer.
CLI::Validator TextValidator(bool (*accepts)(const std::string&), std::string what, std::string accepted)
{
    return CLI::Validator(
        [=](std::string& value) -> std::string {
            if (accepts(value)) return {};
            return "\"" + value + "\" is not " + what + "; accepted: " + accepted;
        },
        "");
}

}  // namespace

void AddPerCoreOptions(CLI::App& app, PerCoreArguments& arguments)
{
    auto* per_core = app.add_flag("--per-core", arguments.per_core,
                                  "with --stress: one-thread runs on each logical processor in turn, a time slice "
                                  "each, naming the processor that fails");
    // --cores-list, --slice and --keep-going each need --per-core, so the parser refuses any of
    // them without it.
    app.add_option("--cores-list", arguments.processors,
                   "with --per-core: the logical processors to test, such as 0,2,5-7 (default: all)")
        ->type_name("LIST")
        ->check(TextValidator([](const std::string& text) { return ParseProcessorList(text).has_value(); },
                              "a processor list", "processor numbers and ranges such as 0,2,5-7"))
        ->needs(per_core);
    app.add_option("--slice", arguments.slice, "with --per-core: the time on each processor (default 20s)")
        ->type_name("DURATION")
        ->check(TextValidator([](const std::string& text) { return ParseStressDuration(text).has_value(); },
                              "a duration", "a duration such as 20s or 1m"))
        ->needs(per_core);
    app.add_flag("--keep-going", arguments.keep_going,
                 "with --per-core: go on after a processor computed wrongly")
        ->needs(per_core);
}

std::optional<std::string> ApplyPerCoreOptions(const PerCoreArguments& arguments, bool cores_given, Options& options)
{
    if (!arguments.per_core) return std::nullopt;
    // Refusals are returned as text without the program prefix, which the caller adds.
    if (!options.stress) return "--per-core is a kind of stability test; give --stress DURATION as well";
    if (cores_given) return "--per-core runs one thread on each processor; leave out --cores";
    PerCoreOptions per_core;
    // The list already passed its validator, so parsing it again gives a value; an empty string
    // leaves processors unset.
    if (!arguments.processors.empty()) per_core.processors = ParseProcessorList(arguments.processors);
    if (!arguments.slice.empty()) per_core.slice = *ParseStressDuration(arguments.slice);
    per_core.keep_going = arguments.keep_going;
    options.per_core = per_core;
    // Each per-core run uses one thread, so cores is forced to 1, overriding the default set
    // earlier.
    options.cores = 1;
    return std::nullopt;
}

}  // namespace korvex::cli
