// Where the main window goes: its title bar and Calculate always on a screen.
#include <gtest/gtest.h>

#include "korvex/window/window_place.h"

namespace korvex::window {
namespace {

constexpr int kWidth = 395;
constexpr int kHeight = 440;
// Title bar and menus down to Calculate, from the outer top-left.
constexpr PlaceRect kMustShow{0, 0, kWidth, 140};

struct PlaceCase {
    const char* what;
    std::optional<ScreenPosition> stored;
    std::vector<PlaceRect> screens;
    ScreenPosition expected;
};

TEST(MainWindowPlace, KeepsTitleBarAndCalculateOnAScreen)
{
    const std::vector<PlaceRect> small{{0, 0, 800, 600}};
    const std::vector<PlaceRect> two{{0, 0, 1280, 1024}, {1280, 0, 800, 600}};
    const PlaceCase cases[] = {
        {"no stored position: centred", std::nullopt, small, {202, 80}},
        {"a stored position in full view is kept", ScreenPosition{100, 50}, small, {100, 50}},
        {"Calculate just on the screen is kept", ScreenPosition{405, 460}, small, {405, 460}},
        {"near the corner: Calculate cut, centred", ScreenPosition{700, 500}, small, {202, 80}},
        {"title bar partly off the right edge", ScreenPosition{406, 10}, small, {202, 80}},
        {"title bar above the screen", ScreenPosition{100, -5}, small, {202, 80}},
        {"on the second screen is kept", ScreenPosition{1500, 300}, two, {1500, 300}},
        {"across both screens: centred on the primary", ScreenPosition{1100, 300}, two, {442, 292}},
        // Scale 2 on 800x600: the screen is 400x300 device-independent pixels,
        // lower than the window; the title bar wins over the bottom edge.
        {"screen lower than the window", std::nullopt, {{0, 0, 400, 300}}, {2, 0}},
        {"screen narrower than the window", std::nullopt, {{0, 0, 320, 240}}, {0, 0}},
        {"screen with a panel on top", std::nullopt, {{0, 30, 400, 270}}, {2, 30}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainWindowPlace(c.stored, c.screens, kWidth, kHeight, kMustShow), c.expected) << c.what;
}

TEST(MainWindowPlace, WithoutScreensKeepsTheStoredPosition)
{
    EXPECT_EQ(MainWindowPlace(ScreenPosition{-5000, 9000}, {}, kWidth, kHeight, kMustShow), (ScreenPosition{-5000, 9000}));
}

}  // namespace
}  // namespace korvex::window
