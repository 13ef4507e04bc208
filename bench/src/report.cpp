/*
 * Turns the per-size bench results into a fixed-width text table, a CSV file or a JSON document.
 * Small helpers lift one number out of an optional run, divide two optional numbers only when both
 * exist, and print an absent value as a placeholder the caller chooses. RowValues fixes one column
 * order for both the table and the CSV, so the header lists in FormatTable and FormatCsv must
 * change together with it. The peer section is added to the table and the JSON only when at least
 * one size has a peer run.
 */
#include "report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace korvex::bench {

namespace {

using nlohmann::json;

// Maps an optional run to an optional number through the accessor `field`; a run that is absent
// gives an absent number.
template <typename T, typename F>
std::optional<double> Field(const std::optional<T>& run, F field)
{
    return run ? std::optional<double>(field(*run)) : std::nullopt;
}

// A missing side or a denominator of zero or less gives no value, so a failed or missing tool
// shows as "n/a" rather than as infinity; for example, 2.0 over 0.5 gives 4.0.
std::optional<double> Ratio(std::optional<double> numerator, std::optional<double> denominator)
{
    if (!numerator || !denominator || *denominator <= 0) return std::nullopt;
    return *numerator / *denominator;
}

std::optional<double> EngineWall(const std::optional<EngineRun>& run)
{
    return Field(run, [](const EngineRun& r) { return r.calc_wall; });
}

std::optional<double> ReferenceSeconds(const std::optional<ReferenceRun>& run)
{
    return Field(run, [](const ReferenceRun& r) { return r.seconds; });
}

std::optional<double> PeakRss(const SizeResult& result)
{
    std::optional<double> peak;
    for (const auto* run : {&result.engine_one, &result.engine_all})
        if (*run) peak = std::max(peak.value_or(0.0), (*run)->peak_rss_mib);
    return peak;
}

// `missing` is "n/a" for the table and "" for the CSV, so a missing value in the CSV is an empty
// field. Text longer than 39 characters is cut off by snprintf.
std::string Number(std::optional<double> value, const char* format, const char* missing)
{
    if (!value) return missing;
    char text[40];
    std::snprintf(text, sizeof text, format, *value);
    return text;
}

// Right-aligns by padding on the left: "eng 1T" at width 9 gets 3 spaces. Text wider than `width`
// is kept whole, which pushes the later columns to the right.
std::string Cell(const std::string& text, int width)
{
    return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))), ' ') + text;
}

// Formatted row values in table column order; `missing` fills absent values.
std::vector<std::string> RowValues(const SizeResult& r, const char* missing)
{
    // The processor-time, file-writing, block-evaluation, join and final columns come only from
    // the all-threads run.
    const auto cpu = Field(r.engine_all, [](const EngineRun& e) { return e.calc_cpu; });
    const auto write = Field(r.engine_all, [](const EngineRun& e) { return e.write_wall; });
    const auto series = Field(r.engine_all, [](const EngineRun& e) { return e.series_wall; });
    const auto join = Field(r.engine_all, [](const EngineRun& e) { return e.join_wall; });
    const auto final = Field(r.engine_all, [](const EngineRun& e) { return e.final_wall; });
    // This order must match the header list in FormatTable and the CSV header in FormatCsv, which
    // both have 16 value columns.
    return {Number(EngineWall(r.engine_one), "%.3f", missing),
            Number(EngineWall(r.engine_all), "%.3f", missing),
            Number(SpeedUp(r), "%.2f", missing),
            Number(series, "%.3f", missing),
            Number(join, "%.3f", missing),
            Number(final, "%.3f", missing),
            Number(cpu, "%.3f", missing),
            Number(write, "%.3f", missing),
            Number(PeakRss(r), "%.1f", missing),
            Number(Field(r.arb_two, [](const ReferenceRun& a) { return a.peak_rss_mib; }), "%.1f", missing),
            Number(ReferenceSeconds(r.arb_one), "%.3f", missing),
            Number(ReferenceSeconds(r.arb_two), "%.3f", missing),
            Number(ReferenceSeconds(r.mpfr), "%.3f", missing),
            Number(ReferenceSeconds(r.cln), "%.3f", missing),
            Number(RatioAllToArbTwo(r), "%.2f", missing),
            Number(RatioOneToMpfr(r), "%.2f", missing)};
}

// Column label for the all-threads runs, for example "16T" on a machine with 16 threads.
std::string AllThreads(const Machine& machine) { return std::to_string(machine.threads) + "T"; }

json EngineJson(const std::optional<EngineRun>& run)
{
    // An absent run becomes JSON null, so every size keeps the same keys.
    if (!run) return nullptr;
    return {{"calc_wall", run->calc_wall},     {"calc_cpu", run->calc_cpu},
            {"write_wall", run->write_wall},   {"series_wall", run->series_wall},
            {"join_wall", run->join_wall},     {"final_wall", run->final_wall},
            {"peak_rss_mib", run->peak_rss_mib}, {"checksum", run->checksum}, {"valid", run->valid}};
}

json ReferenceJson(const std::optional<ReferenceRun>& run)
{
    if (!run) return nullptr;
    return {{"seconds", run->seconds}, {"cpu", run->cpu}, {"peak_rss_mib", run->peak_rss_mib}};
}

json OptionalJson(std::optional<double> value) { return value ? json(*value) : json(nullptr); }

}  // namespace

std::string Verdict(const SizeResult& result)
{
    bool any = false;
    // A finished run that is invalid returns "NOT Valid" at once, whatever the other run shows;
    // `any` records whether at least one run finished.
    for (const auto* run : {&result.engine_one, &result.engine_all}) {
        if (!*run) continue;
        if (!(*run)->valid) return "NOT Valid";
        any = true;
    }
    return any ? "Valid" : "n/a";
}

bool AllValid(const std::vector<SizeResult>& results)
{
    // Unlike Verdict, a run that is missing counts as a failure here. An empty result list gives
    // true, since all_of holds on an empty range.
    return std::all_of(results.begin(), results.end(), [](const SizeResult& r) {
        return r.engine_one && r.engine_all && r.engine_one->valid && r.engine_all->valid;
    });
}

std::optional<double> SpeedUp(const SizeResult& result)
{
    // For example, 12.0 s on 1 thread and 1.5 s on all threads give a speed-up of 8.0.
    return Ratio(EngineWall(result.engine_one), EngineWall(result.engine_all));
}

std::optional<double> RatioAllToArbTwo(const SizeResult& result)
{
    // Below 1 the engine on all threads beats arb on 2 threads.
    return Ratio(EngineWall(result.engine_all), ReferenceSeconds(result.arb_two));
}

std::optional<double> RatioOneToMpfr(const SizeResult& result)
{
    return Ratio(EngineWall(result.engine_one), ReferenceSeconds(result.mpfr));
}

// The --peer program beside the engine, when it ran: times and the medians of the
// rounds' ratios (engine over peer; below 1 the engine is faster).
std::string PeerTable(const std::vector<SizeResult>& results, const std::string& all)
{
    // Without any peer run this returns "", so FormatTable adds nothing after its legend.
    bool any = false;
    for (const auto& r : results) any = any || r.peer_one || r.peer_all;
    if (!any) return "";
    std::ostringstream out;
    out << "\nPeer (its compute= seconds), in the same rounds:\n" << Cell("size", 5);
    const std::vector<std::string> headers{"eng 1T", "peer 1T", "e/p 1T", "eng " + all, "peer " + all, "e/p " + all};
    for (const auto& h : headers) out << Cell(h, 9);
    out << '\n';
    for (const auto& r : results) {
        // The peer ratios are stored per size as medians of the rounds, not computed here from the
        // medians shown beside them.
        out << Cell(std::string(r.size.label), 5) << Cell(Number(EngineWall(r.engine_one), "%.3f", "n/a"), 9)
            << Cell(Number(ReferenceSeconds(r.peer_one), "%.3f", "n/a"), 9)
            << Cell(Number(r.peer_ratio_one, "%.2f", "n/a"), 9)
            << Cell(Number(EngineWall(r.engine_all), "%.3f", "n/a"), 9)
            << Cell(Number(ReferenceSeconds(r.peer_all), "%.3f", "n/a"), 9)
            << Cell(Number(r.peer_ratio_all, "%.2f", "n/a"), 9) << '\n';
    }
    out << "e/p: median over the rounds of the engine's time over the peer's.\n";
    return out.str();
}

std::string FormatTable(const std::vector<SizeResult>& results, const Machine& machine)
{
    const std::string all = AllThreads(machine);
    // These labels are padded to width 9, so a label of more than 9 characters shifts the columns
    // after it.
    const std::vector<std::string> headers{"eng 1T", "eng " + all, "1T/" + all, "bs " + all, "join " + all,
                                           "fin " + all, "eng CPU", "file", "eng MiB", "arb MiB", "arb 1T", "arb 2T",
                                           "mpfr", "cln", all + "/arb2", "1T/mpfr"};
    std::ostringstream out;
    // An empty processor name is printed as "unknown processor".
    out << "korvex-bench: " << (machine.processor.empty() ? "unknown processor" : machine.processor) << ", "
        << machine.threads << " threads";
    // The round count is read from the first size only; an empty list counts as 1, so no "medians"
    // note is printed.
    const int rounds = results.empty() ? 1 : results.front().rounds;
    if (rounds > 1) out << ", medians of " << rounds << " alternating rounds";
    out << '\n';
    out << Cell("size", 5);
    for (const auto& h : headers) out << Cell(h, 9);
    out << "  checksum\n";
    for (const auto& r : results) {
        out << Cell(std::string(r.size.label), 5);
        for (const auto& v : RowValues(r, "n/a")) out << Cell(v, 9);
        out << "  " << Verdict(r) << '\n';
    }
    // The legend is built from the same `all` label as the headers, so it stays correct for any
    // thread count.
    out << "\nSeconds of wall time for the computation alone: the engine from its second text to its\n"
           "\"total\" text, arb and mpfr before their decimal output.\n"
           "1T/" << all << ": speed-up from 1 to " << machine.threads << " threads.  bs, join, fin: the " << all
        << " run's block evaluation, join passes and\n"
           "final combination (division, square root, product), read off the engine's texts.\n"
           "eng CPU: processor seconds of the " << all << " run over that span; file: its digit-file writing,\n"
           "timed apart; eng MiB: peak resident memory, the larger of the two engine runs;\n"
           "arb MiB: arb's on 2 threads.\n"
           "cln: the whole `pi` process, its decimal conversion and output included.\n"
        << all << "/arb2: engine on " << machine.threads
        << " threads over arb on 2 threads; 1T/mpfr: engine on 1 thread over mpfr;\n"
           "below 1 the engine is faster.  n/a: tool missing or run failed.\n";
    out << PeerTable(results, all);
    return out.str();
}

std::string FormatCsv(const std::vector<SizeResult>& results, const Machine& machine)
{
    std::ostringstream out;
    // The thread count appears inside the column names, so the CSV header changes from one machine
    // to another.
    out << "size,digits,engine_1t_wall,engine_" << machine.threads << "t_wall,speedup_1t_" << machine.threads
        << "t,engine_series,engine_join,engine_final,engine_cpu,engine_write,"
        << "engine_peak_rss_mib,arb_2t_peak_rss_mib,arb_1t,arb_2t,mpfr,cln_process,ratio_" << machine.threads
        << "t_arb2,ratio_1t_mpfr,checksum_1t,checksum_" << machine.threads << "t,verdict\n";
    for (const auto& r : results) {
        // Fields are written without quoting, so a comma in a label or a checksum would split the
        // field.
        out << r.size.label << ',' << r.size.digits;
        for (const auto& v : RowValues(r, "")) out << ',' << v;
        // A missing run leaves its checksum field empty.
        out << ',' << (r.engine_one ? r.engine_one->checksum : "") << ','
            << (r.engine_all ? r.engine_all->checksum : "") << ',' << Verdict(r) << '\n';
    }
    return out.str();
}

std::string FormatJson(const std::vector<SizeResult>& results, const Machine& machine)
{
    json sizes = json::array();
    for (const auto& r : results) {
        // Unlike the CSV, the JSON keys use "all" rather than the thread count, so they stay the
        // same on every machine.
        sizes.push_back({{"size", r.size.label},
                         {"digits", r.size.digits},
                         {"engine_1t", EngineJson(r.engine_one)},
                         {"engine_all", EngineJson(r.engine_all)},
                         {"arb_1t", ReferenceJson(r.arb_one)},
                         {"arb_2t", ReferenceJson(r.arb_two)},
                         {"mpfr", ReferenceJson(r.mpfr)},
                         {"cln_process", ReferenceJson(r.cln)},
                         {"speedup_1t_all", OptionalJson(SpeedUp(r))},
                         {"ratio_all_arb2", OptionalJson(RatioAllToArbTwo(r))},
                         {"ratio_1t_mpfr", OptionalJson(RatioOneToMpfr(r))},
                         {"rounds", r.rounds},
                         {"verdict", Verdict(r)}});
        // Peer keys are added only for sizes where a peer run exists, so other sizes leave them
        // out rather than setting them to null.
        if (r.peer_one || r.peer_all) {
            sizes.back()["peer_1t"] = ReferenceJson(r.peer_one);
            sizes.back()["peer_all"] = ReferenceJson(r.peer_all);
            sizes.back()["ratio_1t_peer"] = OptionalJson(r.peer_ratio_one);
            sizes.back()["ratio_all_peer"] = OptionalJson(r.peer_ratio_all);
        }
    }
    const json document{{"processor", machine.processor}, {"threads", machine.threads}, {"sizes", sizes}};
    // Indented by 2 spaces and followed by a newline.
    return document.dump(2) + "\n";
}

}  // namespace korvex::bench
