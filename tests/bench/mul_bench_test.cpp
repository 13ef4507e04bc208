// The --mul peer column: reading the peer's row, the ladder it runs, and a whole
// run against a stand-in peer script.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "mul_bench.h"

namespace korvex::bench {
namespace {

TEST(MulPeer, ReadsTheRowOfItsSize)
{
    const std::string output =
        "    limbs     gmp 1T   flint 1T   flint 2T     g/f1\n"
        "    10000    0.00223    0.00080    0.00108     2.78\n"
        "    70000    0.01886    0.00726    0.00745     2.60\n";
    struct Case {
        long limbs;
        std::optional<std::pair<double, double>> want;
    };
    for (const Case& c : {Case{10000, std::make_pair(0.00080, 0.00108)}, Case{70000, std::make_pair(0.00726, 0.00745)},
                          Case{7000, std::nullopt}}) {
        EXPECT_EQ(PeerMulSeconds(output, c.limbs), c.want) << c.limbs;
    }
    EXPECT_EQ(PeerMulSeconds("10000 0.1 0.2\n", 10000), std::nullopt);            // a field missing
    EXPECT_EQ(PeerMulSeconds("10000 0.1 MISMATCH 0.2\n", 10000), std::nullopt);  // not a number
    EXPECT_EQ(PeerMulSeconds("", 10000), std::nullopt);
}

TEST(MulPeer, LadderHasEachPowerOfTwoAndJustAbove)
{
    const std::vector<long> ladder = PeerMulLadder();
    EXPECT_TRUE(std::is_sorted(ladder.begin(), ladder.end()));
    EXPECT_NE(std::find(ladder.begin(), ladder.end(), 10000L), ladder.end());
    for (long p = 1L << 13; p <= 1L << 22; p *= 2) {
        EXPECT_NE(std::find(ladder.begin(), ladder.end(), p), ladder.end()) << p;
        EXPECT_NE(std::find(ladder.begin(), ladder.end(), p + p * 3 / 100), ladder.end()) << p;
    }
    EXPECT_EQ(ladder.front(), 1L << 13);
    EXPECT_EQ(ladder.back(), (1L << 22) + (1L << 22) * 3 / 100);
}

// A stand-in peer that answers for any size; the layer's ratio to it comes out of
// the same rounds, and a peer without the size's row leaves the column empty.
TEST(MulPeer, RoundsCarryThePeerAndItsRatio)
{
    const auto dir = std::filesystem::temp_directory_path() / "korvex-mul-peer-test";
    std::filesystem::create_directories(dir);
    const auto script = dir / "peer.sh";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\n[ \"$3\" = 4000 ] && echo \"$3 0.5 0.25 0.125\"\nexit 0\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    InterruptWatch watch;
    const MulTiming row = TimeMulSize(4000, 1, 1, script, &watch);
    ASSERT_TRUE(row.peer_one && row.peer_two && row.ratio_one && row.ratio_two);
    EXPECT_EQ(*row.peer_one, 0.25);
    EXPECT_EQ(*row.peer_two, 0.125);
    EXPECT_DOUBLE_EQ(*row.ratio_one, row.layer_one / 0.25);
    EXPECT_DOUBLE_EQ(*row.ratio_two, row.layer_all / 0.125);
    const MulTiming missing = TimeMulSize(5000, 1, 1, script, &watch);
    EXPECT_FALSE(missing.peer_one || missing.ratio_one);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvex::bench
