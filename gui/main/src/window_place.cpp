/*
 * Chooses where the main window opens. The stored position is kept when the part of the window
 * that must be visible, shifted to that position, lies wholly inside one of the screens. Otherwise
 * the window is centred on the first screen and then pulled back so that part fits there. With no
 * screens, the stored position is returned unchecked, or a default-constructed one when none is
 * stored.
 */
#include "korvex/window/window_place.h"

#include <algorithm>

namespace korvex::window {
namespace {

bool Contains(const PlaceRect& outer, const PlaceRect& inner)
{
    // The far edges are left plus width and top plus height, so a part that ends exactly on the
    // screen's right or bottom edge still counts as inside.
    return inner.left >= outer.left && inner.top >= outer.top && inner.left + inner.width <= outer.left + outer.width &&
           inner.top + inner.height <= outer.top + outer.height;
}

// The coordinate that puts [at + part_from, at + part_from + part_size) into
// [low, low + room): `at` itself when it already does; the low edge wins.
int Within(int at, int part_from, int part_size, int low, int room)
{
    // Pulls `at` back so the part's far end is at most low + room. For example, at=500,
    // part_from=0, part_size=600, low=0, room=1000 gives min(500, 400) = 400.
    at = std::min(at, low + room - part_from - part_size);
    // Applied last, so when the part is larger than the room its low edge lands on `low`.
    return std::max(at, low - part_from);
}

}  // namespace

ScreenPosition MainWindowPlace(const std::optional<ScreenPosition>& stored, const std::vector<PlaceRect>& screens,
                               int outer_width, int outer_height, const PlaceRect& must_show)
{
    if (screens.empty()) return stored.value_or(ScreenPosition{});
    if (stored) {
        // must_show is relative to the window's outer top-left, so adding the stored position
        // gives its place in screen coordinates.
        const PlaceRect shown{stored->left + must_show.left, stored->top + must_show.top, must_show.width,
                              must_show.height};
        if (std::any_of(screens.begin(), screens.end(), [&shown](const PlaceRect& s) { return Contains(s, shown); }))
            return *stored;
    }
    // readSettings lists the primary screen first, so the fallback centres on it.
    const PlaceRect& screen = screens.front();
    // Negative when the window is wider than the screen. For example, left 0, width 1920 and outer
    // 400 give 760. Within corrects any overhang.
    const int left = screen.left + (screen.width - outer_width) / 2;
    const int top = screen.top + (screen.height - outer_height) / 2;
    return {Within(left, must_show.left, must_show.width, screen.left, screen.width),
            Within(top, must_show.top, must_show.height, screen.top, screen.height)};
}

}  // namespace korvex::window
