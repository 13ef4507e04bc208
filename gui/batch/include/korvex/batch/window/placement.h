// Where the batch window goes over the main window.
#pragma once

namespace korvex::batch {

// The batch window's client area at 96 dots per inch (its menu bar not included).
inline constexpr int kBatchClientWidth = 369;
inline constexpr int kBatchClientHeight = 191;

struct ScreenPoint {
    int left = 0;
    int top = 0;
    bool operator==(const ScreenPoint&) const = default;
};

struct MainPlace {
    int left = 0;          // outer position of the main window
    int top = 0;
    int client_width = 0;  // its client area
    int client_height = 0;
};

// Over the middle of the main window, shifted 2 right and 40 down; halves round
// toward zero.
ScreenPoint BatchWindowPlace(const MainPlace& main, int own_client_width, int own_client_height);

}  // namespace korvex::batch
