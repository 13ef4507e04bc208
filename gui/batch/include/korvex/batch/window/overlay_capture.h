// A picture of the main window with the batch window lying over it.
#pragma once

#include <QImage>

class QWidget;

namespace korvex::batch {

// The screen rectangle of `below`'s outer frame. Where the window system gives
// no picture of the screen, both windows are rendered and laid over each other.
QImage CaptureWithOverlay(QWidget& below, QWidget& above);

// `below` rendered with `above` drawn at its place relative to it.
QImage ComposeWindows(QWidget& below, QWidget& above);

}  // namespace korvex::batch
