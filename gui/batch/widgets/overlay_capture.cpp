/*
 * Takes a picture of a window with a second window on top. It first grabs the screen over the
 * lower window's outer frame. When that image is missing or smaller than the frame in device
 * pixels, Qt renders both widgets instead, and the upper one is painted at its offset from the
 * lower.
 */
#include "korvex/batch/window/overlay_capture.h"

#include <QPainter>
#include <QWidget>

#include "korvex/share/screenshot.h"

namespace korvex::batch {
namespace {

// True when the image exists and covers the area scaled to device pixels; a 395x440 frame at ratio
// 2 needs at least 790x880.
bool Covers(const QImage& picture, const QRect& area, qreal ratio)
{
    return !picture.isNull() && picture.width() >= qRound(area.width() * ratio) &&
           picture.height() >= qRound(area.height() * ratio);
}

}  // namespace

QImage CaptureWithOverlay(QWidget& below, QWidget& above)
{
    const QRect frame = below.frameGeometry();
    QImage picture = share::CaptureScreenRect(frame.x(), frame.y(), frame.width(), frame.height());
    // frameGeometry includes the window frame and title bar, which the fallback's widget rendering
    // does not show.
    if (Covers(picture, frame, below.devicePixelRatioF())) return picture;
    return ComposeWindows(below, above);
}

QImage ComposeWindows(QWidget& below, QWidget& above)
{
    QImage picture = below.grab().toImage();
    // Without a visible upper window, the lower window's own rendering is returned unchanged.
    if (picture.isNull() || !above.isVisible()) return picture;
    picture = picture.convertToFormat(QImage::Format_RGB32);
    // The two geometry positions are subtracted; upper at (120,80) and lower at (100,50) put the
    // upper picture at (20,30).
    const QPoint offset = above.geometry().topLeft() - below.geometry().topLeft();
    QPainter painter(&picture);
    painter.drawPixmap(offset, above.grab());
    return picture;
}

}  // namespace korvex::batch
