/*
 * Parses the probe command line into ProbeOptions or an error message. Each argument is split at
 * its first '=' into key and value. It is rejected if its key repeats; otherwise it goes to the
 * parser for that key. The first failure ends parsing with its message, and after the loop all
 * four options must have been seen.
 */
#include "korvex/probe/options.h"

#include <charconv>
#include <sstream>

namespace korvex::probe {

namespace {

constexpr int kMaxSettleMs = 60000;

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// from_chars must consume the whole text. "250" sets 250, while "250ms", "-1" and "60001" are
// refused.
std::string ParseSettle(const std::string& value, ProbeOptions& options)
{
    int ms = -1;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || ms < 0 || ms > kMaxSettleMs)
        return "-ms_wait needs a whole number of milliseconds from 0 to 60000, not \"" + value + "\"";
    options.settle_ms = ms;
    return {};
}

std::string ParseTags(const std::string& value, ProbeOptions& options)
{
    std::istringstream parts(value);
    // Tags are separated by colons, so "CPU:DIM" adds both. An empty part, as in "CPU::DIM", is
    // refused as an unknown tag.
    for (std::string tag; std::getline(parts, tag, ':');) {
        if (tag != "DIM" && tag != "CPU" && tag != "MCH") return "-TAGS accepts DIM, CPU and MCH, not \"" + tag + "\"";
        options.tags.insert(tag);
    }
    if (options.tags.empty()) return "-TAGS names no group";
    return {};
}

std::string ParseSave(const std::string& value, ProbeOptions& options)
{
    // Refusing "/" and the dot names keeps the report name a bare file name with no directory
    // part.
    if (value.empty() || value == "." || value == ".." || value.find('/') != std::string::npos)
        return "-save needs a plain file name, not \"" + value + "\"";
    options.report_name = value;
    return {};
}

}  // namespace

std::variant<ProbeOptions, std::string> ParseProbeArguments(const std::vector<std::string>& arguments)
{
    ProbeOptions options;
    std::set<std::string> seen;
    for (const auto& argument : arguments) {
        std::string key = argument.substr(0, argument.find('='));
        // Duplicates are refused by key alone, before the value is checked, so giving "-TAGS=CPU"
        // twice fails as given twice.
        if (!seen.insert(key).second) return "option " + key + " given twice";
        // A value exists only when '=' follows the key, and "-save=" yields an empty value.
        const std::string value = argument.size() > key.size() ? argument.substr(key.size() + 1) : "";
        std::string error;
        // The StartsWith checks require the '='. A bare "-ms_wait" has the right key but still
        // falls through to unknown option.
        if (key == "-ms_wait" && StartsWith(argument, "-ms_wait=")) error = ParseSettle(value, options);
        else if (key == "-TAGS" && StartsWith(argument, "-TAGS=")) error = ParseTags(value, options);
        else if (key == "-save" && StartsWith(argument, "-save=")) error = ParseSave(value, options);
        else if (argument == "-NOSIVREG") error.clear();
        else error = "unknown option \"" + argument + "\"";
        if (!error.empty()) return error;
    }
    for (const char* required : {"-ms_wait", "-NOSIVREG", "-TAGS", "-save"})
        if (!seen.count(required)) return std::string("missing option ") + required;
    return options;
}

}  // namespace korvex::probe
