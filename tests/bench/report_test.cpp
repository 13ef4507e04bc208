/*
 * Checks how bench results for one size become verdicts, ratios and reports. Engine, Size128K and
 * Complete build SizeResult values by hand. Verdict and AllValid judge the engine runs, the ratio
 * helpers answer only when both runs they compare are present, and CombineRounds folds repeated
 * rounds into medians. FormatTable, FormatCsv and FormatJson print the same results and show a
 * missing run as n/a, an empty field or null.
 */
#include "report.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace korvex::bench {
namespace {

EngineRun Engine(double wall, bool valid)
{
    // Everything follows from one wall time: CPU 1.5 times it, write time 0.01, and the three
    // phases 0.6, 0.1 and 0.3 of it. A valid run peaks at 20 MiB with checksum 64830ec6, an
    // invalid one at 30 MiB with a different checksum.
    return EngineRun{wall,  wall * 1.5,  0.01,       valid ? 20.0 : 30.0, valid ? "64830ec6" : "deadbeef",
                     valid, wall * 0.6, wall * 0.1, wall * 0.3};
}

SizeResult Size128K()
{
    // Only the size and a round count of 1 are set; every engine and reference run is left empty.
    return SizeResult{*FindDigitSize("128K"), 1, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
}

SizeResult Complete()
{
    // Both engine runs are valid and all four references are present; a ReferenceRun holds
    // seconds, CPU and peak MiB, in that order.
    SizeResult r = Size128K();
    r.engine_one = Engine(0.8, true);
    r.engine_all = Engine(0.5, true);
    r.arb_one = ReferenceRun{0.6, 0.6, 10};
    r.arb_two = ReferenceRun{0.4, 0.7, 11};
    r.mpfr = ReferenceRun{1.6, 1.6, 12};
    r.cln = ReferenceRun{2.0, 2.0, 13};
    return r;
}

TEST(BenchReport, VerdictCoversEveryFinishedEngineRun)
{
    // No engine run gives n/a, and one valid run alone gives Valid; AllValid still rejects a list
    // that holds that partial size, and one wrong run makes a size NOT Valid.
    SizeResult none = Size128K();
    SizeResult one_valid = Size128K();
    one_valid.engine_all = Engine(1, true);
    SizeResult one_wrong = Complete();
    one_wrong.engine_one = Engine(1, false);
    EXPECT_EQ(Verdict(none), "n/a");
    EXPECT_EQ(Verdict(one_valid), "Valid");
    EXPECT_EQ(Verdict(one_wrong), "NOT Valid");
    EXPECT_EQ(Verdict(Complete()), "Valid");
    EXPECT_TRUE(AllValid({Complete()}));
    EXPECT_FALSE(AllValid({Complete(), one_valid}));
    EXPECT_FALSE(AllValid({one_wrong}));
}

TEST(BenchReport, RatiosNeedBothSides)
{
    const SizeResult r = Complete();
    // All cores against Arb on two threads is 0.5 / 0.4 = 1.25, one core against MPFR 0.8 / 1.6 =
    // 0.5, and the speed-up 0.8 / 0.5 = 1.6; removing arb_two and engine_one empties all three.
    EXPECT_DOUBLE_EQ(*RatioAllToArbTwo(r), 0.5 / 0.4);
    EXPECT_DOUBLE_EQ(*RatioOneToMpfr(r), 0.8 / 1.6);
    EXPECT_DOUBLE_EQ(*SpeedUp(r), 0.8 / 0.5);
    SizeResult missing = Complete();
    missing.arb_two.reset();
    missing.engine_one.reset();
    EXPECT_FALSE(RatioAllToArbTwo(missing));
    EXPECT_FALSE(RatioOneToMpfr(missing));
    EXPECT_FALSE(SpeedUp(missing));
}

TEST(BenchReport, TableShowsEveryColumnAndMissingToolsAsNa)
{
    SizeResult partial = Complete();
    partial.size = *FindDigitSize("1M");
    partial.cln.reset();
    partial.mpfr.reset();
    // The 1M row reuses the 128K numbers, so it differs only where mpfr and cln were removed and
    // in the 1T/mpfr ratio that needs MPFR, all shown as n/a.
    const std::string table = FormatTable({Complete(), partial}, Machine{"Test CPU", 2});
    EXPECT_NE(table.find("Test CPU, 2 threads"), std::string::npos);
    EXPECT_NE(table.find(" size   eng 1T   eng 2T    1T/2T    bs 2T  join 2T   fin 2T  eng CPU     file  eng MiB"
                         "  arb MiB   arb 1T   arb 2T     mpfr      cln  2T/arb2  1T/mpfr  checksum\n"),
              std::string::npos)
        << table;
    // Each cell traces to Engine: 2T phases 0.300, 0.050 and 0.150 of 0.5, CPU 0.750, write 0.010,
    // then 20.0 MiB for the engine and 11.0, the arb_two peak, for Arb.
    EXPECT_NE(table.find(" 128K    0.800    0.500     1.60    0.300    0.050    0.150    0.750    0.010     20.0"
                         "     11.0    0.600    0.400    1.600    2.000     1.25     0.50  Valid\n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("   1M    0.800    0.500     1.60    0.300    0.050    0.150    0.750    0.010     20.0"
                         "     11.0    0.600    0.400      n/a      n/a     1.25      n/a  Valid\n"),
              std::string::npos)
        << table;
}

TEST(BenchReport, PeakMemoryIsTheLargerEngineRun)
{
    SizeResult r = Complete();
    // engine_all's 123.45 is larger than engine_one's 20 and appears in the memory column rounded
    // to 123.5.
    r.engine_all->peak_rss_mib = 123.45;
    EXPECT_NE(FormatTable({r}, Machine{"", 2}).find("    123.5"), std::string::npos);
}

TEST(BenchReport, RoundsCombineToMediansAndTheLargestPeak)
{
    // Wall times 3, 1, 2 and 10 have median (2 + 3) / 2 = 2.5, and each phase is taken as a median
    // too, so series is 2.5 * 0.6; the peak is the largest round's 99, not a median.
    std::vector<EngineRun> runs{Engine(3.0, true), Engine(1.0, true), Engine(2.0, true), Engine(10.0, true)};
    runs[3].peak_rss_mib = 99.0;
    const auto even = CombineRounds(runs);
    ASSERT_TRUE(even);
    EXPECT_DOUBLE_EQ(even->calc_wall, 2.5);
    EXPECT_DOUBLE_EQ(even->series_wall, 2.5 * 0.6);
    EXPECT_DOUBLE_EQ(even->peak_rss_mib, 99.0);
    EXPECT_TRUE(even->valid);
    runs.pop_back();
    // With 10 removed the median of 3, 1 and 2 is 2.
    EXPECT_DOUBLE_EQ(CombineRounds(runs)->calc_wall, 2.0);

    // Seconds 5, 1, 4 and CPU 6, 2, 4 both have median 4, while the peak is the largest, 30; an
    // empty list combines to nothing.
    const auto arb = CombineRounds(std::vector<ReferenceRun>{{5.0, 6.0, 10}, {1.0, 2.0, 30}, {4.0, 4.0, 20}});
    ASSERT_TRUE(arb);
    EXPECT_DOUBLE_EQ(arb->seconds, 4.0);
    EXPECT_DOUBLE_EQ(arb->cpu, 4.0);
    EXPECT_DOUBLE_EQ(arb->peak_rss_mib, 30.0);
    EXPECT_FALSE(CombineRounds(std::vector<EngineRun>{}));
}

TEST(BenchReport, OneWrongRoundMakesTheSizeNotValid)
{
    // One false round among three makes the combined run invalid, and it keeps the failing round's
    // checksum.
    const auto combined = CombineRounds({Engine(1.0, true), Engine(1.1, false), Engine(1.2, true)});
    ASSERT_TRUE(combined);
    EXPECT_FALSE(combined->valid);
    EXPECT_EQ(combined->checksum, "deadbeef");
    SizeResult r = Complete();
    r.engine_all = combined;
    r.rounds = 3;
    EXPECT_EQ(Verdict(r), "NOT Valid");
    // With three rounds the table header says the values are medians of alternating rounds.
    EXPECT_NE(FormatTable({r}, Machine{"X", 2}).find("X, 2 threads, medians of 3 alternating rounds\n"), std::string::npos);
}

TEST(BenchReport, CsvLeavesMissingValuesEmpty)
{
    SizeResult r = Complete();
    r.arb_one.reset();
    // With four threads the column names use 4t; the missing arb_one leaves an empty field between
    // 11.0 and 0.400.
    const std::string csv = FormatCsv({r}, Machine{"", 4});
    EXPECT_EQ(csv,
              "size,digits,engine_1t_wall,engine_4t_wall,speedup_1t_4t,engine_series,engine_join,engine_final,"
              "engine_cpu,engine_write,engine_peak_rss_mib,arb_2t_peak_rss_mib,arb_1t,arb_2t,mpfr,cln_process,ratio_4t_arb2,ratio_1t_mpfr,"
              "checksum_1t,checksum_4t,verdict\n"
              "128K,131071,0.800,0.500,1.60,0.300,0.050,0.150,0.750,0.010,20.0,11.0,,0.400,1.600,2.000,1.25,0.50,"
              "64830ec6,64830ec6,Valid\n");
}

TEST(BenchReport, JsonCarriesAllRunsAndNullForMissingOnes)
{
    SizeResult r = Complete();
    r.mpfr.reset();
    // The JSON keeps each engine run's own fields, such as final_wall 0.5 * 0.3, and writes null
    // for the missing MPFR run and for the ratio that needs it.
    const auto doc = nlohmann::json::parse(FormatJson({r}, Machine{"X", 2}));
    const auto& size = doc.at("sizes").at(0);
    EXPECT_EQ(size.at("size"), "128K");
    EXPECT_EQ(size.at("digits"), 131071);
    EXPECT_DOUBLE_EQ(size.at("engine_all").at("calc_wall").get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(size.at("engine_1t").at("peak_rss_mib").get<double>(), 20.0);
    EXPECT_DOUBLE_EQ(size.at("engine_all").at("final_wall").get<double>(), 0.5 * 0.3);
    EXPECT_DOUBLE_EQ(size.at("speedup_1t_all").get<double>(), 0.8 / 0.5);
    EXPECT_TRUE(size.at("mpfr").is_null());
    EXPECT_TRUE(size.at("ratio_1t_mpfr").is_null());
    EXPECT_EQ(size.at("verdict"), "Valid");
    EXPECT_EQ(doc.at("threads"), 2);
}

}  // namespace
}  // namespace korvex::bench
