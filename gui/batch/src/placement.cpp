/*
 * Computes the batch window's top-left so its client area sits over the middle of the main
 * window's client area, shifted 2 right and 40 down.
 */
#include "korvex/batch/window/placement.h"

namespace korvex::batch {

ScreenPoint BatchWindowPlace(const MainPlace& main, int own_client_width, int own_client_height)
{
    return {main.left + main.client_width / 2 - own_client_width / 2 + 2,
            main.top + main.client_height / 2 - own_client_height / 2 + 40};
}

}  // namespace korvex::batch
