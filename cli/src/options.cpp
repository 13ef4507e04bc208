#include "korvex/cli/options.h"

#include <charconv>

#include <CLI/CLI.hpp>

namespace korvex::cli {

namespace {

constexpr const char* kProgram = "korvex2-cli";

CLI::Validator SizeValidator()
{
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
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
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

CLI::Validator KeepValidator()
{
    return CLI::Validator(
        [](std::string& value) -> std::string {
            namespace fs = std::filesystem;
            const fs::path path(value);
            std::error_code ec;
            if (value.empty() || fs::is_directory(path, ec))
                return "\"" + value + "\" is not a file name; accepted: a path to a new or existing file";
            const fs::path folder = fs::absolute(path, ec).parent_path();
            if (!fs::is_directory(folder, ec))
                return "folder \"" + folder.string() + "\" does not exist; accepted: a file in an existing folder";
            return {};
        },
        "");
}

std::string OneLine(const CLI::Error& e)
{
    std::string text = e.what();
    for (auto& c : text)
        if (c == '\n') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return std::string(kProgram) + ": " + text;
}

}  // namespace

std::string AcceptedSizes()
{
    std::string list;
    for (const auto& size : kDigitSizes) {
        if (!list.empty()) list += ", ";
        list += size.label;
    }
    return list;
}

std::variant<Options, Exit> ParseCommandLine(const std::vector<std::string>& arguments, int default_cores)
{
    CLI::App app("Computes pi with all processor cores, proves the digits by their checksum and "
                 "scores the run in thousand digits per second.",
                 kProgram);
    std::string size = std::string(kDigitSizes[kDefaultSizeIndex].label);
    std::string cores;
    std::string keep;
    bool json = false;
    app.add_option("--size", size, "digits of pi: " + AcceptedSizes() + " (default 1M)")->type_name("LABEL")->check(SizeValidator());
    app.add_option("--cores", cores,
                   "blocks the series is cut into (default: all " + std::to_string(default_cores) +
                       " logical processors)")
        ->type_name("N")
        ->check(CoresValidator());
    app.add_flag("--json", json, "print one JSON record instead of the result lines");
    app.add_option("--keep-digits", keep, "also keep the digit file of the run at PATH")->type_name("PATH")->check(KeepValidator());

    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        return Exit{0, app.help()};
    } catch (const CLI::ExtrasError& e) {
        return Exit{2, OneLine(e) + "; accepted: --size, --cores, --json, --keep-digits, --help"};
    } catch (const CLI::ParseError& e) {
        return Exit{2, OneLine(e)};
    }

    Options options;
    options.size = *FindDigitSize(size);
    options.cores = cores.empty() ? default_cores : *ParseCores(cores);
    options.json = json;
    if (!keep.empty()) options.keep_digits = keep;
    return options;
}

}  // namespace korvex::cli
