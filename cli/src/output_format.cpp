/*
 * Provides the two OutputFormat implementations, text and JSON, which the run code asks for lines
 * at each step. The steps are introduction, heading, single run, batch log and runs, stress and
 * per-core runs and summaries, and file verification. Each method returns what its format prints
 * at that step and an empty list where it prints nothing, so callers can invoke every step
 * whatever the format. Neither class holds state; both delegate to the text and JSON builders.
 */
#include "korvex/cli/output_format.h"

#include "korvex/cli/batch_output.h"
#include "korvex/cli/output.h"
#include "korvex/cli/per_core_session.h"
#include "korvex/cli/stress_session.h"
#include "korvex/report_text.h"

namespace korvex::cli {
namespace {

// Takes the first list by value and appends the second to it, returning the combined list.
Lines Concatenated(Lines first, const Lines& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class Text final : public OutputFormat {
public:
    Lines Introduction(const sysinfo::HeaderLabels& machine, int cores) const override
    {
        // Machine header lines, a blank line, then the cores line.
        return Concatenated(HeaderLines(machine), {"", CoresLine(std::to_string(cores))});
    }
    Lines Heading(std::string line) const override { return {std::move(line)}; }

    Lines SingleRun(const RunRecord& record) const override
    {
        return Concatenated(ResultLines(record.outcome->report), ProofLines(record.outcome->proof));
    }

    Lines BatchLogLine(std::string_view line) const override { return {std::string(line)}; }
    // Text output of a batch comes only from its log lines, so each run and the end print nothing
    // here; the JSON format does the reverse.
    Lines BatchRun(const batch::RunRecord&, const RunRecord&) const override { return {}; }
    Lines BatchEnd(const BatchRecord&) const override { return {}; }

    std::string StressRun(int number, const StressSettings&, const RunOutcome& outcome) const override
    {
        return StressRunLine(number, outcome);
    }
    Lines StressEnd(const StressSettings&, const StressResult& result, const sysinfo::HeaderLabels&) const override
    {
        return StressSummaryLines(result);
    }
    std::string PerCoreRun(int number, const PerCoreSettings&, const platform::ProcessorPlace& place,
                           const RunOutcome& outcome) const override
    {
        return PerCoreRunLine(number, place, outcome);
    }
    Lines PerCoreEnd(const PerCoreSettings& settings, const PerCoreResult& result,
                     const sysinfo::HeaderLabels&) const override
    {
        return PerCoreSummaryLines(settings, result);
    }

    Lines Verification(const std::filesystem::path& path, const FileVerification& verification) const override
    {
        return VerificationLines(path, verification);
    }
};

class Json final : public OutputFormat {
public:
    // JSON prints no header or heading; machine data travels inside the records that take it.
    Lines Introduction(const sysinfo::HeaderLabels&, int) const override { return {}; }
    Lines Heading(std::string) const override { return {}; }

    // Single runs and verifications are pretty-printed with an indent of 2; the batch, stress and
    // per-core records use JsonText's default indent.
    Lines SingleRun(const RunRecord& record) const override { return {JsonText(ToJson(record), 2)}; }

    Lines BatchLogLine(std::string_view) const override { return {}; }
    Lines BatchRun(const batch::RunRecord& logged, const RunRecord& run) const override
    {
        return {JsonText(BatchRunJson(logged.number, {logged.line, logged.flagged}, run))};
    }
    Lines BatchEnd(const BatchRecord& record) const override { return {JsonText(BatchJson(record))}; }

    std::string StressRun(int number, const StressSettings& settings, const RunOutcome& outcome) const override
    {
        return JsonText(StressRunJson(number, settings, outcome));
    }
    Lines StressEnd(const StressSettings& settings, const StressResult& result,
                    const sysinfo::HeaderLabels& machine) const override
    {
        return {JsonText(StressJson(settings, result, machine))};
    }
    std::string PerCoreRun(int number, const PerCoreSettings& settings, const platform::ProcessorPlace& place,
                           const RunOutcome& outcome) const override
    {
        return JsonText(PerCoreRunJson(number, settings, place, outcome));
    }
    Lines PerCoreEnd(const PerCoreSettings& settings, const PerCoreResult& result,
                     const sysinfo::HeaderLabels& machine) const override
    {
        return {JsonText(PerCoreJson(settings, result, machine))};
    }

    Lines Verification(const std::filesystem::path& path, const FileVerification& verification) const override
    {
        return {JsonText(VerificationJson(path, verification), 2)};
    }
};

}  // namespace

const OutputFormat& TextFormat()
{
    // A function-local static is built once on first call, thread-safely, and every call returns
    // that same instance.
    static const Text text;
    return text;
}

const OutputFormat& JsonFormat()
{
    static const Json json;
    return json;
}

}  // namespace korvex::cli
