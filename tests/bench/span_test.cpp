/*
 * Tests the span model. ParseWorkTree reads a trace of one line per node, giving id, kind (chain
 * I, region R or work W), parent id, thread count, nanoseconds and phase. ProjectWorkTree turns
 * that tree into the wall time expected on a given number of cores, the total work, and the
 * seconds each phase holds on the critical path. Line and RegionOf write such traces; the last two
 * tests check which traces are refused and how SpanResult points become JSON.
 */
#include "span.h"
#include "span_report.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace korvex::bench {
namespace {

WorkTree Parse(const std::string& text)
{
    std::istringstream in(text);
    // ParseWorkTree throws std::runtime_error on a malformed trace, which
    // RefusesTracesThatAreNotTrees relies on.
    return ParseWorkTree(in);
}

// Seconds as the engine writes them: nanoseconds.
constexpr long long kSecond = 1000000000LL;

std::string Line(int id, char kind, int parent, int threads, double seconds, const char* phase)
{
    // Seconds are truncated to whole nanoseconds, so 0.25 becomes 250000000.
    return std::to_string(id) + " " + kind + " " + std::to_string(parent) + " " + std::to_string(threads) + " " +
           std::to_string(static_cast<long long>(seconds * kSecond)) + " " + phase + "\n";
}

// A region of `threads` threads under the main chain with one item per entry of
// `items`, each that many seconds of work.
std::string RegionOf(int threads, const std::vector<double>& items)
{
    // Node 0 is the main chain and node 1 a region under it; each item adds a chain under the
    // region holding one work node, with ids rising by two so every parent comes before its
    // children.
    std::string text = Line(0, 'I', -1, 1, 0, "series") + Line(1, 'R', 0, threads, 0, "series");
    int id = 2;
    for (double seconds : items) {
        text += Line(id, 'I', 1, 1, 0, "series");
        text += Line(id + 1, 'W', id, 1, seconds, "series");
        id += 2;
    }
    return text;
}

// One region case: the region's threads, the cores to project on, the item seconds in order, and
// the expected wall time.
struct RegionCase {
    const char* what;
    int threads;
    int cores;
    std::vector<double> items;
    double expected;
};

TEST(SpanModel, RegionItemsGoToTheFirstFreeThreadInTheirOrder)
{
    // Items go in order to whichever thread frees first: on two threads, {3,1,1,1} runs the three
    // 1s beside the 3 and ends at 3, while in {1,1,1,3} the 3 starts at second 1 and ends at 4;
    // {2,2,2} needs two rounds, so 4.
    const RegionCase cases[] = {
        {"as many threads as items", 4, 64, {1, 2, 3, 4}, 4},
        {"two threads share four items", 2, 64, {1, 1, 1, 1}, 2},
        {"no more threads than cores", 4, 1, {1, 1, 1, 1}, 4},
        {"a long item first keeps the rest beside it", 2, 2, {3, 1, 1, 1}, 3},
        {"a long item last runs after the others", 2, 2, {1, 1, 1, 3}, 4},
        {"three items on two threads", 2, 8, {2, 2, 2}, 4},
    };
    for (const auto& c : cases) {
        const Projection p = ProjectWorkTree(Parse(RegionOf(c.threads, c.items)), c.cores);
        EXPECT_NEAR(p.seconds, c.expected, 1e-9) << c.what;
        double work = 0;
        for (double s : c.items) work += s;
        // Work is the plain sum of the item seconds, whatever the core count.
        EXPECT_NEAR(p.work, work, 1e-9) << c.what;
    }
}

// The root beside the rest of the run, then the last product on the main chain.
TEST(SpanModel, CriticalPathFollowsTheLongerBranchAndAddsTheChain)
{
    const std::string text = Line(0, 'I', -1, 1, 0, "sieve") + Line(1, 'W', 0, 1, 0.5, "sieve") +
                             Line(2, 'R', 0, 2, 0, "sieve") + Line(3, 'I', 2, 1, 0, "series") +
                             Line(4, 'W', 3, 1, 2.0, "series") + Line(5, 'W', 3, 1, 0.25, "div") +
                             Line(6, 'I', 2, 1, 0, "root") + Line(7, 'W', 6, 1, 3.0, "root") +
                             Line(8, 'W', 0, 1, 1.0, "mul");
    // On two cores the region lasts as long as its longer branch, root's 3.0 against series and
    // div's 2.25, so 0.5 + 3.0 + 1.0 = 4.5; series and div count in full and root only for the
    // 0.75 it runs past them.
    const Projection on_two = ProjectWorkTree(Parse(text), 2);
    EXPECT_NEAR(on_two.seconds, 4.5, 1e-9);
    const std::map<std::string, double> two{{"sieve", 0.5}, {"series", 2.0}, {"div", 0.25}, {"root", 0.75}, {"mul", 1.0}};
    for (const auto& [phase, seconds] : two) EXPECT_NEAR(on_two.critical_path.at(phase), seconds, 1e-9) << phase;
    // On one core the branches share it: each runs at half speed while both work.
    const Projection on_one = ProjectWorkTree(Parse(text), 1);
    // Both branches run at half speed for the 4.5 seconds that series and div need, in which root
    // does 2.25 of its 3.0, then its last 0.75 at full speed: 0.5 + 5.25 + 1.0 = 6.75.
    EXPECT_NEAR(on_one.seconds, 6.75, 1e-9);
    const std::map<std::string, double> one{{"sieve", 0.5}, {"series", 4.0}, {"div", 0.5}, {"root", 0.75}, {"mul", 1.0}};
    for (const auto& [phase, seconds] : one) EXPECT_NEAR(on_one.critical_path.at(phase), seconds, 1e-9) << phase;
}

TEST(SpanModel, NestedTeamsShareTheCoresWithTheirNeighbours)
{
    // Two blocks on two cores; the second block's product is a team of two, so three
    // threads share two cores until the first block ends.
    const std::string text = Line(0, 'I', -1, 1, 0, "series") + Line(1, 'R', 0, 2, 0, "series") +
                             Line(2, 'I', 1, 1, 0, "series") + Line(3, 'W', 2, 1, 2.0, "series") +
                             Line(4, 'I', 1, 1, 0, "series") + Line(5, 'W', 4, 1, 1.0, "series") +
                             Line(6, 'R', 4, 2, 0, "series") + Line(7, 'I', 6, 1, 0, "series") +
                             Line(8, 'W', 7, 1, 1.5, "series") + Line(9, 'I', 6, 1, 0, "series") +
                             Line(10, 'W', 9, 1, 1.5, "series");
    // On two cores both blocks work at full speed for one second, then three threads run at two
    // thirds speed: the first block's remaining 1.0 ends at 2.5, when each team thread still has
    // 0.5 left, finished by 3.0.
    EXPECT_NEAR(ProjectWorkTree(Parse(text), 2).seconds, 3.0, 1e-9);
    // Three cores give each thread its own, so the team's 1.5 seconds started at second 1 end at
    // 2.5; one core runs all 6 seconds of work one after another.
    EXPECT_NEAR(ProjectWorkTree(Parse(text), 3).seconds, 2.5, 1e-9);
    EXPECT_NEAR(ProjectWorkTree(Parse(text), 1).seconds, 6.0, 1e-9);
}

TEST(SpanModel, RefusesTracesThatAreNotTrees)
{
    // Each trace breaks one rule: ids must run 0, 1, 2 in order, a parent must come before its
    // child, work may not sit straight in a region nor a chain straight in a chain, a region needs
    // threads, and every line needs all six fields and a known kind.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"ids out of order", Line(0, 'I', -1, 1, 0, "x") + Line(2, 'W', 0, 1, 1, "x")},
        {"a parent after its child", Line(0, 'I', -1, 1, 0, "x") + Line(1, 'W', 2, 1, 1, "x")},
        {"work directly in a region", Line(0, 'I', -1, 1, 0, "x") + Line(1, 'R', 0, 2, 0, "x") + Line(2, 'W', 1, 1, 1, "x")},
        {"a chain directly in a chain", Line(0, 'I', -1, 1, 0, "x") + Line(1, 'I', 0, 1, 0, "x")},
        {"a region of no threads", Line(0, 'I', -1, 1, 0, "x") + Line(1, 'R', 0, 0, 0, "x")},
        {"missing fields", "0 I -1 1\n"},
        {"unknown kind", Line(0, 'I', -1, 1, 0, "x") + Line(1, 'Q', 0, 1, 0, "x")},
    };
    for (const auto& [what, text] : cases) EXPECT_THROW(Parse(text), std::runtime_error) << what;
}

TEST(SpanReport, JsonHasOneRecordPerSizeWithMeasuredAndProjectedPoints)
{
    SpanResult result{*FindDigitSize("4M"), 2.0, 1.05, {}};
    Projection one, sixteen;
    one.seconds = 2.0;
    sixteen.seconds = 0.16;
    sixteen.critical_path["join"] = 0.1;
    // SetSpeedups measures each point against the one-core point, so 16 cores give 2.0 / 0.16 =
    // 12.5; the critical path times are copied into the record unchanged.
    result.points = {{1, one, 0, true, 250}, {16, sixteen, 0, true, 300}};
    SetSpeedups(result);
    const auto record = nlohmann::json::parse(FormatSpanJson({result}));
    EXPECT_EQ(record["size"], "4M");
    EXPECT_DOUBLE_EQ(record["measured"]["2"].get<double>(), 1.05);
    EXPECT_DOUBLE_EQ(record["span"]["16"]["speedup"].get<double>(), 12.5);
    EXPECT_DOUBLE_EQ(record["span"]["16"]["critical_path"]["join"].get<double>(), 0.1);
    EXPECT_TRUE(AllSpanRunsValid({result}));
    // One point marked invalid makes AllSpanRunsValid fail for the whole result.
    result.points[1].valid = false;
    EXPECT_FALSE(AllSpanRunsValid({result}));
}

}  // namespace
}  // namespace korvex::bench
