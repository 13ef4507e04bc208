// Where the main window goes on the screens: a stored position is kept only when
// the window can still be moved and used from there.
#pragma once

#include <optional>
#include <vector>

#include "korvex/window/stored_settings.h"

namespace korvex::window {

// A rectangle in the desktop's coordinates (device-independent pixels).
struct PlaceRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The outer position (frame included) of a window whose part `must_show` (given
// relative to the outer top-left: the whole title bar down to the Calculate
// button) has to lie on a screen. `screens` are the screens' available areas,
// the primary one first.
//
// A stored position is kept when `must_show` lies wholly on one screen from there.
// Otherwise the window is centred on the primary screen and then moved just as far
// as it takes to bring `must_show` onto that screen; where the screen is too small
// for all of it, the top and left edges win, so the title bar stays reachable.
ScreenPosition MainWindowPlace(const std::optional<ScreenPosition>& stored, const std::vector<PlaceRect>& screens,
                               int outer_width, int outer_height, const PlaceRect& must_show);

}  // namespace korvex::window
