/*
 * Checks BatchWindowPlace on fixed cases. The batch window's middle goes over the main window's
 * middle, then shifts 2 px right and 40 px down. Each case gives the main window's place and size,
 * the batch window's size and the expected corner.
 */
#include <gtest/gtest.h>

#include "korvex/batch/window/placement.h"

namespace korvex::batch {
namespace {

struct PlaceCase {
    MainPlace main;
    int own_width;
    int own_height;
    ScreenPoint expected;
};

class BatchPlacement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(BatchPlacement, MiddleOfTheMainWindowShifted2RightAnd40Down)
{
    const auto& c = GetParam();
    EXPECT_EQ(BatchWindowPlace(c.main, c.own_width, c.own_height), c.expected);
}

// For example, 395 by 381 at the origin with a 369 by 191 window gives 197-184+2=15 and
// 190-95+40=135.
INSTANTIATE_TEST_SUITE_P(
    Windows, BatchPlacement,
    ::testing::Values(PlaceCase{{0, 0, 395, 381}, 369, 191, {15, 135}},
                      PlaceCase{{100, 80, 395, 400}, 369, 191, {115, 225}},
                      // odd sizes: every half is rounded toward zero on its own
                      PlaceCase{{0, 0, 395, 381}, 370, 192, {14, 134}},
                      PlaceCase{{-300, 10, 394, 380}, 369, 191, {-285, 145}},
                      PlaceCase{{50, 60, 100, 50}, 369, 191, {50 + 50 - 184 + 2, 60 + 25 - 95 + 40}}));

}  // namespace
}  // namespace korvex::batch
