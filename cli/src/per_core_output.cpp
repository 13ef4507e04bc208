// The texts and records of the per-core stability test.
#include <algorithm>
#include <cstdio>

#include "korvex/batch/log_lines.h"
#include "korvex/cli/per_core_session.h"

namespace korvex::cli {

namespace {

// A negative id is printed as "?" instead of a number, so -1 gives "?" and 4 gives "4".
std::string IdText(int id) { return id < 0 ? std::string("?") : std::to_string(id); }

// The JSON form of IdText: a negative id becomes null rather than "?".
nlohmann::ordered_json IdJson(int id) { return id < 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(id); }

// Gives failure records, processor records and per-run records (merged in PerCoreRunJson) the same
// three location keys.
nlohmann::ordered_json PlaceJson(const platform::ProcessorPlace& place)
{
    return {{"processor", place.processor}, {"core_id", IdJson(place.core_id)}, {"package_id", IdJson(place.package_id)}};
}

// Failures are tested before the end reason, because with keep_going a test can reach its deadline
// after wrong runs and must still be headed FAILED. For example, 2 failures give "Per-core
// stability test FAILED: 2 runs computed wrongly".
std::string HeadLine(const PerCoreResult& result)
{
    const std::string runs = std::to_string(result.runs);
    if (!result.failures.empty())
        return "Per-core stability test FAILED: " + std::to_string(result.failures.size()) +
               (result.failures.size() == 1 ? " run" : " runs") + " computed wrongly";
    switch (result.end) {
    case StressEnd::TimeUp: return "Per-core stability test passed: time is up, every run Valid";
    case StressEnd::Stopped: return "Per-core stability test stopped by the user after run " + runs + ", every run Valid";
    case StressEnd::OutputLost: return "Per-core stability test ended after run " + runs + ": " + result.ending;
    case StressEnd::NoResult:
    case StressEnd::Failed: break;
    }
    return "Per-core stability test ended at run " + runs + " without a verdict: " + result.ending;
}

std::string FailureLine(const PerCoreFailure& failure, std::string_view size_label)
{
    // ProcessorName begins with the lower-case word "processor"; overwriting its first letter
    // gives "Processor 3 (core 1, package 0) FAILED at run 7 (...)".
    std::string name = ProcessorName(failure.place);
    name[0] = 'P';
    return name + " FAILED at run " + std::to_string(failure.run) + " (" + std::string(size_label) + "): " + failure.how;
}

// A missing score shows as "-" so the table column keeps a value.
std::string ScoreCell(const std::optional<double>& score)
{
    return score ? batch::FormatOneDecimal(*score) : std::string("-");
}

std::string TableRow(const ProcessorTally& tally)
{
    // The best score is the highest one the processor reached; with no scores both the best and
    // median cells show "-".
    const auto best = tally.scores.empty() ? std::optional<double>()
                                           : *std::max_element(tally.scores.begin(), tally.scores.end());
    char row[160];
    // snprintf truncates a row that would pass 159 characters instead of writing past the buffer.
    std::snprintf(row, sizeof row, "%9d %5s %8s %6d %9d %10s %10s  %s", tally.place.processor,
                  IdText(tally.place.core_id).c_str(), IdText(tally.place.package_id).c_str(), tally.runs,
                  tally.failures, ScoreCell(best).c_str(), ScoreCell(MedianScore(tally.scores)).c_str(),
                  StressDurationText(std::chrono::microseconds(tally.load_us)).c_str());
    return row;
}


}  // namespace

// For example processor 3 on core 1 of package 0 gives "processor 3 (core 1, package 0)"; negative
// ids show as "?".
std::string ProcessorName(const platform::ProcessorPlace& place)
{
    return "processor " + std::to_string(place.processor) + " (core " + IdText(place.core_id) + ", package " +
           IdText(place.package_id) + ")";
}

std::string PerCoreRunLine(int number, const platform::ProcessorPlace& place, const RunOutcome& outcome)
{
    return "Run " + std::to_string(number) + " on processor " + std::to_string(place.processor) + " : " +
           StressRunResult(outcome);
}

// Takes the scores by value, so nth_element reorders a copy and not the tally's own list.
std::optional<double> MedianScore(std::vector<double> scores)
{
    if (scores.empty()) return std::nullopt;
    const auto middle = scores.begin() + static_cast<std::ptrdiff_t>(scores.size() / 2);
    // After nth_element, the element at the middle index is the one a full sort would put there,
    // and every element before it is not larger.
    std::nth_element(scores.begin(), middle, scores.end());
    if (scores.size() % 2 == 1) return *middle;
    // For an even count the lower middle value is the largest element before middle. For
    // {4,1,3,2}, middle holds 3, the front part holds {1,2}, and the median is (3+2)/2 = 2.5.
    return (*middle + *std::max_element(scores.begin(), middle)) / 2;
}

std::vector<std::string> PerCoreSummaryLines(const PerCoreSettings& settings, const PerCoreResult& result)
{
    // Lines run in this order: headline, one line per failure, an optional no-verdict line, the
    // table, then the totals.
    std::vector<std::string> lines{HeadLine(result)};
    for (const auto& failure : result.failures) lines.push_back(FailureLine(failure, settings.size.label));
    // When failures exist the headline names them instead of the ending, so an ending without a
    // verdict needs its own line here.
    if (!result.failures.empty() && result.end == StressEnd::NoResult)
        lines.push_back("Ended at run " + std::to_string(result.runs) + " without a verdict: " + result.ending);
    lines.push_back("Processor  Core  Package  Runs  Failures       Best     Median  Under load");
    // One table row per selected processor, in the order of the settings, including processors
    // that never ran.
    for (const auto& tally : result.processors) lines.push_back(TableRow(tally));
    lines.push_back("Runs : " + std::to_string(result.runs));
    lines.push_back("Total time : " + StressDurationText(std::chrono::microseconds(result.total_us)));
    return lines;
}

nlohmann::ordered_json PerCoreRunJson(int number, const PerCoreSettings& settings,
                                      const platform::ProcessorPlace& place, const RunOutcome& outcome)
{
    // Each per-core run uses one processor, so the plain stress record is built with a core count
    // of 1.
    const StressSettings one_thread{settings.size, 1, settings.duration};
    nlohmann::ordered_json json = StressRunJson(number, one_thread, outcome);
    // update replaces keys of the same name, so the location keys are added last and override any
    // that StressRunJson already set.
    json.update(PlaceJson(place));
    return json;
}

nlohmann::ordered_json PerCoreJson(const PerCoreSettings& settings, const PerCoreResult& result,
                                   const std::optional<sysinfo::HeaderLabels>& machine)
{
    auto failures = nlohmann::ordered_json::array();
    for (const auto& failure : result.failures) {
        auto record = PlaceJson(failure.place);
        record["run"] = failure.run;
        record["size"] = settings.size.label;
        record["failure"] = failure.how;
        failures.push_back(record);
    }
    auto processors = nlohmann::ordered_json::array();
    for (const auto& tally : result.processors) {
        auto record = PlaceJson(tally.place);
        record["runs"] = tally.runs;
        record["failures"] = tally.failures;
        // Null when the processor has no scored run, matching the "-" cell of the text table.
        record["best"] = tally.scores.empty() ? nlohmann::ordered_json(nullptr)
                                              : nlohmann::ordered_json(*std::max_element(tally.scores.begin(),
                                                                                         tally.scores.end()));
        record["median"] = OrNull(MedianScore(tally.scores));
        record["load_time_us"] = tally.load_us;
        processors.push_back(record);
    }
    // "end" becomes "failed" whenever a failure exists, even if the run reached its deadline,
    // which matches the headline. The summary embeds the same lines as the text output.
    nlohmann::ordered_json json{
        {"record", "stress"},
        {"per_core", true},
        {"size", settings.size.label},
        {"digits", settings.size.digits},
        {"cores", 1},
        {"duration_s", settings.duration.count()},
        {"slice_s", settings.slice.count()},
        {"keep_going", settings.keep_going},
        {"runs", result.runs},
        {"end", result.failures.empty() ? StressEndWord(result.end) : "failed"},
        {"failures", failures},
        {"ending", result.ending.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(result.ending)},
        {"processors", processors},
        {"total_time_us", result.total_us},
        {"summary", PerCoreSummaryLines(settings, result)},
    };
    // The machine block is added only when machine labels were supplied.
    if (machine) json["machine"] = MachineJson(*machine);
    return json;
}

}  // namespace korvex::cli
