/*
 * Builds the JSON records of a batch. Each run record carries the run's record fields plus its log
 * line and flag, without the machine. The single batch record comes from the report's summary,
 * with the machine added when it is known. The deviation percents use the log's one-decimal form,
 * so the JSON shows the same figures as the text.
 */
#include "korvex/cli/batch_output.h"

#include <charconv>

#include "korvex/batch/log_lines.h"

namespace korvex::cli {

namespace {

// The value as the log shows it: rounded to one decimal.
nlohmann::ordered_json OneDecimal(const std::optional<double>& value)
{
    // No value becomes JSON null. Otherwise the value is formatted as the log prints it and parsed
    // back. If that parse fails, `shown` keeps 0.0.
    if (!value) return nullptr;
    const std::string text = batch::FormatOneDecimal(*value);
    double shown = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), shown);
    return shown;
}

std::string BatchVerdict(const batch::BatchSummary& summary)
{
    // A break outranks accuracy: a broken batch reads "Break" whatever `accurate` says.
    if (summary.broken) return "Break";
    return summary.accurate ? "Accurate" : "Not accurate";
}

}  // namespace

nlohmann::ordered_json BatchRunJson(int number, const batch::RunLine& line, const RunRecord& record)
{
    // The machine is cleared on a copy, so run records never repeat it and the caller's record is
    // untouched.
    RunRecord without_machine = record;
    without_machine.machine.reset();
    nlohmann::ordered_json json{{"record", "run"}, {"run", number}};
    json.update(ToJson(without_machine));
    json["log_line"] = line.text;
    json["flagged"] = line.flagged;
    return json;
}

nlohmann::ordered_json BatchJson(const BatchRecord& record)
{
    const batch::BatchSummary& summary = record.report->summary;
    nlohmann::ordered_json json{
        {"record", "batch"},
        {"size", record.size},
        {"digits", record.digits},
        {"cores", record.cores},
        {"runs", record.runs},
        {"completed_runs", record.report->runs.size()},
        {"counted_runs", summary.counted_runs},
        {"break", summary.broken},
        {"average", OrNull(summary.average)},
        {"low_deviation_percent", OneDecimal(summary.low_percent)},
        {"high_deviation_percent", OneDecimal(summary.high_percent)},
        {"run_error", summary.run_error},
        {"timing_faulty", summary.timing_faulty},
        {"accurate", summary.accurate},
        {"verdict", BatchVerdict(summary)},
        {"log", record.log},
    };
    if (record.machine) json["machine"] = MachineJson(*record.machine);
    return json;
}

}  // namespace korvex::cli
