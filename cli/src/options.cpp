/*
 * Turns the command line into either an Options value for a run or an Exit holding a status and
 * the text to print. ParseCommandLine declares each option on a CLI11 app with a validator, and
 * each validator's refusal ends in an "accepted: ..." list. Help and version are answered before
 * parsing, the parser gets the reversed arguments, and each CLI11 exception becomes exit 0 or 2
 * with a one-line message. After a successful parse, typed values are rebuilt with the same Parse
 * helpers the validators used, so those dereferences rely on the validators having passed.
 * Cross-option rules that the parser's excludes and needs do not express (stress without kept
 * digits, per-core settings, the batch size limit) are then applied in order.
 */
#include "korvex/cli/options.h"

#include "korvex/platform/atomic_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <utility>

#include <CLI/CLI.hpp>

#include "korvex/batch/batch_limits.h"
#include "korvex/cli/per_core_options.h"
#include "korvex/cli/stress_session.h"
#include "korvex/plot/chart.h"
#include "korvex/product_info.h"

namespace korvex::cli {

namespace {

// Prefix of every message and the name shown in help and version text; WithAcceptedValues relies
// on each message starting with it followed by ": ".
constexpr const char* kProgram = "korvex2-cli";

// The run counts of the batch window's count list.

CLI::Validator SizeValidator()
{
    // CLI11 takes an empty returned string as acceptance and any other string as the error
    // message; every validator here follows that rule.
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (FindDigitSize(value)) return {};
            return "unknown size \"" + value + "\"; accepted: " + AcceptedSizes();
        },
        "");
}

std::optional<int> ParseCores(const std::string& text)
{
    int value = 0;
    // from_chars must consume the whole text, so "4x", " 4", "+4" and an empty string fail, and a
    // number too large for int sets ec; "08" passes as 8.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Even a clean number must lie in 1..kMaxCores, so "0" is refused here.
    if (ec != std::errc{} || end != text.data() + text.size() || value < 1 || value > kMaxCores)
        return std::nullopt;
    return value;
}

CLI::Validator CoresValidator()
{
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (ParseCores(value)) return {};
            return "\"" + value + "\" is not a core count; accepted: a whole number from 1 to " +
                   std::to_string(kMaxCores);
        },
        "");
}

std::optional<int> ParseBatchRuns(const std::string& text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Same whole-text rule as ParseCores, but the value must also appear in batch::kBatchRunCounts
    // rather than fall in a range.
    if (ec != std::errc{} || end != text.data() + text.size() ||
        std::find(batch::kBatchRunCounts.begin(), batch::kBatchRunCounts.end(), value) == batch::kBatchRunCounts.end())
        return std::nullopt;
    return value;
}

CLI::Validator BatchValidator()
{
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (ParseBatchRuns(value)) return {};
            return "\"" + value + "\" is not a batch run count; accepted: " + AcceptedBatchRuns();
        },
        "");
}

CLI::Validator StressValidator()
{
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (ParseStressDuration(value)) return {};
            return "\"" + value + "\" is not a duration; accepted: " + AcceptedDurations();
        },
        "");
}

CLI::Validator KeepValidator()
{
    return CLI::Validator(
        [](std::string& value) -> std::string {
            namespace fs = std::filesystem;
            // The checks go from plain path shape to permissions and stop at the first failure;
            // filesystem errors land in ec and make the queries answer false instead of throwing.
            const fs::path path(value);
            std::error_code ec;
            if (value.empty() || fs::is_directory(path, ec))
                return "\"" + value + "\" is not a file name; accepted: a path to a new or existing file";
            // Making the path absolute first gives a bare name like "out.txt" the current folder
            // as its parent, not an empty path.
            const fs::path folder = fs::absolute(path, ec).parent_path();
            if (!fs::is_directory(folder, ec))
                return "folder \"" + folder.string() + "\" does not exist; accepted: a file in an existing folder";
            // symlink_status does not follow links, so a symbolic link at the path counts as not
            // regular and is refused.
            const auto status = fs::symlink_status(path, ec);
            if (fs::exists(status) && status.type() != fs::file_type::regular)
                return "\"" + value + "\" exists and is not a regular file; accepted: a new file or a regular file";
            // The rest of the rules of the copy at the end, checked before the run.
            try {
                // Throws std::system_error when the target may not be replaced; its what() text
                // becomes the start of the message.
                platform::CheckReplaceableTarget(path);
            } catch (const std::system_error& e) {
                return std::string(e.what()) + "; accepted: a new file, or a file you may write with no other "
                                               "hard link, in a folder you may write";
            }
            return {};
        },
        "");
}

CLI::Validator PlotValidator()
{
    // plot::PlotPathProblem already answers in validator form, empty when the path is usable.
    return CLI::Validator([](std::string& value) { return plot::PlotPathProblem(value); }, "");
}

CLI::Validator VerifyValidator()
{
    return CLI::Validator(
        [](std::string& value) -> std::string {
            std::error_code ec;
            // is_regular_file follows links and answers false on any error, so a missing path, a
            // folder or a path whose status cannot be read all get this message.
            if (!std::filesystem::is_regular_file(value, ec))
                return "\"" + value + "\" is not a readable file; accepted: the path of a digit file";
            return {};
        },
        "");
}

std::string OneLine(const CLI::Error& e)
{
    // CLI11 messages may span lines; each newline becomes a space and trailing spaces are trimmed,
    // so a two-line message ending in a newline becomes one line after "korvex2-cli: ".
    std::string text = e.what();
    for (auto& c : text)
        if (c == '\n') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return std::string(kProgram) + ": " + text;
}

// A parse error about one option (a missing value, a repeated option) names what
// that option accepts when the message does not already.
std::string WithAcceptedValues(std::string line)
{
    // Validator refusals already carry an accepted list and are returned unchanged.
    if (line.find("accepted: ") != std::string::npos) return line;
    const std::pair<std::string_view, std::string> accepted[] = {
        {"--size: ", AcceptedSizes()},
        {"--cores: ", "a whole number from 1 to " + std::to_string(kMaxCores)},
        {"--batch: ", AcceptedBatchRuns()},
        {"--keep-digits: ", "a path to a new or existing file"},
        {"--stress: ", AcceptedDurations()},
        {"--plot: ", "a .svg or .png file, with --stress"},
        {"--verify-file: ", "the path of a digit file"},
    };
    // Skips the program name and the ": " that OneLine prepended, so for "korvex2-cli: --cores:
    // ..." the message checked starts with "--cores: ".
    const std::string_view message = std::string_view(line).substr(std::string_view(kProgram).size() + 2);
    for (const auto& [prefix, values] : accepted)
        if (message.starts_with(prefix)) return line + "; accepted: " + values;
    return line;
}

// The parser is fed the arguments back to front, so its list of unexpected ones
// comes reversed; they are named here in the order the user typed them.
std::string ExtrasLine(const std::vector<std::string>& arguments, std::vector<std::string> extras)
{
    std::string named;
    // Walking the typed arguments in order and erasing each match once restores typed order;
    // arguments the parser consumed are skipped, and a word typed twice but reported once is named
    // once.
    for (const auto& argument : arguments) {
        const auto found = std::find(extras.begin(), extras.end(), argument);
        if (found == extras.end()) continue;
        extras.erase(found);
        named += (named.empty() ? "" : " ") + argument;
    }
    // A single name has no space in it, which selects the singular wording.
    const bool one = named.find(' ') == std::string::npos;
    return std::string(kProgram) + (one ? ": The following argument was not expected: "
                                        : ": The following arguments were not expected: ") +
           named;
}

std::string BatchSizeError(const DigitSize& size)
{
    return std::string(kProgram) + ": --batch: size " + std::string(size.label) + " has " +
           std::to_string(size.digits) + " digits, above the batch limit of " +
           std::to_string(batch::kBatchDigitLimit) + "; accepted sizes: " + AcceptedBatchSizes();
}

std::string JoinLabels(bool batch_only)
{
    std::string list;
    for (const auto& size : kDigitSizes) {
        // Labels keep the order of kDigitSizes; with batch_only, sizes that
        // batch::BatchSizeAllowed rejects are dropped, so the batch list is a subset of the full
        // one.
        if (batch_only && !batch::BatchSizeAllowed(size.digits)) continue;
        if (!list.empty()) list += ", ";
        list += size.label;
    }
    return list;
}

}  // namespace

std::string AcceptedSizes() { return JoinLabels(false); }

std::string AcceptedBatchSizes() { return JoinLabels(true); }

std::string AcceptedDurations() { return "a duration such as 90s, 30m, 2h or 1h30m"; }

std::string VersionText() { return std::string(kProgram) + " " + std::string(kVersion); }

std::string AcceptedBatchRuns()
{
    std::string list;
    for (int runs : batch::kBatchRunCounts) {
        if (!list.empty()) list += ", ";
        list += std::to_string(runs);
    }
    return list;
}

std::variant<Options, Exit> ParseCommandLine(const std::vector<std::string>& arguments, int default_cores)
{
    CLI::App app("Computes pi with all processor cores, proves the digits by their checksum and "
                 "scores the run in thousand digits per second.",
                 kProgram);
    // Option values are collected as strings, with an empty string meaning not given; --size
    // starts from the label at kDefaultSizeIndex so an absent --size still names a size.
    std::string size = std::string(kDigitSizes[kDefaultSizeIndex].label);
    std::string cores;
    std::string keep;
    std::string batch_runs;
    bool json = false;
    app.add_option("--size", size, "digits of pi: " + AcceptedSizes() + " (default 1M)")->type_name("LABEL")->check(SizeValidator());
    app.add_option("--cores", cores,
                   "blocks the series is cut into (default: all " + std::to_string(default_cores) +
                       " logical processors)")
        ->type_name("N")
        ->check(CoresValidator());
    app.add_option("--batch", batch_runs,
                   "run a batch of N runs (" + AcceptedBatchRuns() + ") for a size up to 32M and print its log")
        ->type_name("N")
        ->check(BatchValidator());
    app.add_flag("--json", json,
                 "print one JSON record instead of the result lines (with --batch: one line per run and one "
                 "for the batch)");
    std::string stress;
    app.add_option("--stress", stress,
                   "stability test: runs back to back for DURATION (90s, 30m, 2h, 1h30m), ending at the "
                   "first run that is not Valid")
        ->type_name("DURATION")
        ->check(StressValidator())
        ->excludes("--batch");
    PerCoreArguments per_core;
    AddPerCoreOptions(app, per_core);
    std::string plot_file;
    app.add_option("--plot", plot_file,
                   "with --stress: draw the score of every run against time into FILE (.svg or .png), one series "
                   "per processor with --per-core, also when the test fails")
        ->type_name("FILE")
        ->check(PlotValidator())
        ->needs("--stress");
    app.set_version_flag("--version", VersionText(), "print the version and exit");
    app.add_option("--keep-digits", keep, "also keep the digit file of the run (in a batch: of its last run) at PATH")->type_name("PATH")->check(KeepValidator());
    bool prove = false;
    app.add_flag("--prove", prove,
                 "also check the last hexadecimal digits of the result by a second formula at every size "
                 "(by default only where that costs at most 5 % of the run)");
    std::string verify;
    app.add_option("--verify-file", verify,
                   "check an existing digit file (text or .RAW) by its checksum and its last digits, and run nothing")
        ->type_name("FILE")
        ->check(VerifyValidator())
        ->excludes("--batch")
        ->excludes("--stress")
        ->excludes("--keep-digits");

    // Help and version answer whatever else the line holds, before any value is judged.
    for (const auto& argument : arguments) {
        // Both answers exit 0, so "--size bogus --help" prints help rather than a size error.
        if (argument == "--help" || argument == "-h") return Exit{0, app.help()};
        if (argument == "--version") return Exit{0, VersionText()};
    }
    // CLI11's vector overload of parse takes arguments from the back, so the list is reversed to
    // be read in typed order.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        return Exit{0, app.help()};
    } catch (const CLI::CallForVersion&) {
        return Exit{0, VersionText()};
    } catch (const CLI::ExtrasError&) {
        // Words no option took, such as a stray argument, exit with status 2 and the full list of
        // options.
        return Exit{2, ExtrasLine(arguments, app.remaining()) +
                           "; accepted: --size, --cores, --batch, --stress, --per-core, --cores-list, --slice, "
                           "--keep-going, --plot, --json, --keep-digits, --prove, --verify-file, --version, --help"};
    } catch (const CLI::ParseError& e) {
        // Every other parse error, including a validator's refusal or an excludes or needs
        // conflict, becomes one line with status 2.
        return Exit{2, WithAcceptedValues(OneLine(e))};
    }

    Options options;
    // The dereferences rely on the validators: a given --size or --cores has already passed
    // FindDigitSize or ParseCores, and the default label is used otherwise.
    options.size = *FindDigitSize(size);
    options.cores = cores.empty() ? default_cores : *ParseCores(cores);
    options.json = json;
    options.prove = prove;
    if (!verify.empty()) options.verify_file = verify;
    if (!keep.empty()) options.keep_digits = keep;
    if (!stress.empty()) {
        // Refused with status 2 once both options are known; the plot path is recorded only within
        // a stress test.
        if (!keep.empty()) return Exit{2, std::string(kProgram) + ": --stress keeps no digits; leave out --keep-digits"};
        options.stress = *ParseStressDuration(stress);
        if (!plot_file.empty()) options.plot = plot_file;
    }
    // Runs after options.stress is set because ApplyPerCoreOptions refuses --per-core without it,
    // and it may overwrite options.cores with 1.
    if (auto refusal = ApplyPerCoreOptions(per_core, !cores.empty(), options))
        return Exit{2, std::string(kProgram) + ": " + *refusal};
    if (!batch_runs.empty()) {
        // The size limit is checked only here, once both --size and --batch are known: a size
        // above batch::kBatchDigitLimit with any valid run count exits 2 with BatchSizeError.
        if (!batch::BatchSizeAllowed(options.size.digits)) return Exit{2, BatchSizeError(options.size)};
        options.batch_runs = *ParseBatchRuns(batch_runs);
    }
    return options;
}

}  // namespace korvex::cli
