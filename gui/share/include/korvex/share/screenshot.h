// Pictures of windows and of screen rectangles, to the clipboard or a JPEG file.
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QWidget;

namespace korvex::share {

inline constexpr std::string_view kCannotCaptureWindow = "\r  Cannot capture the window  ";

// The whole outer rectangle of a top-level window, frame and title bar included,
// at its on-screen pixel size. Where the window system gives no picture of the
// screen, the window's own content is rendered instead.
QImage CaptureWindow(QWidget& window);

// A rectangle of the screen, in device-independent coordinates of the virtual
// desktop; a null image when the screen cannot be read.
QImage CaptureScreenRect(int left, int top, int width, int height);

// Replaces the clipboard's content with the picture.
void CopyToClipboard(const QImage& picture);

// The picture as a baseline JPEG at quality 85.
std::vector<unsigned char> EncodeScreenshot(const QImage& picture);

// Asks for the file to save to; empty when the user cancels.
using SavePathChooser = std::function<std::optional<QString>(QWidget* parent, const QString& proposed)>;

// The screenshot dialog: "Save Korvex² Screenshot", filter "JPG (*.jpg)", asks
// before overwriting; a name without extension gets ".jpg".
std::optional<QString> AskScreenshotPath(QWidget* parent, const QString& proposed);

// Encodes the picture, proposes "Korvex2_" + the time stamp of now, and writes the
// chosen file completely or not at all; a failure shows the error box. Returns the
// path written, if any.
std::optional<QString> SaveScreenshot(QWidget* parent, const QImage& picture,
                                      const SavePathChooser& choose = AskScreenshotPath);

}  // namespace korvex::share
