/*
 * Captures a window from the screen, or renders it when the screen grab falls short, and captures
 * screen rectangles by choosing the screen under their centre. A picture goes either to the
 * clipboard or to JPEG bytes made from tightly packed RGB rows. SaveScreenshot encodes first, then
 * asks for a path through the chooser, then writes the file atomically. Any std::exception thrown
 * along the way turns into an error box and a result with no path.
 */
#include "korvex/share/screenshot.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTime>
#include <QWidget>
#include <QWindow>
#include <exception>
#include <span>

#include "korvex/platform/atomic_file.h"
#include "korvex/share/jpeg_encoder.h"
#include "korvex/share/message_box.h"
#include "korvex/share/shot_names.h"

namespace korvex::share {
namespace {

QScreen* ScreenOf(QWidget& window)
{
    // The screen of the native window, if it has one, otherwise the primary screen.
    if (QWindow* handle = window.windowHandle(); handle && handle->screen()) return handle->screen();
    return QGuiApplication::primaryScreen();
}

QImage GrabFromScreen(QScreen* screen, const QRect& area)
{
    if (!screen || area.isEmpty()) return {};
    // grabWindow(0, …) takes coordinates relative to the screen: with the screen at (1920, 0), an
    // area at x 2000 is grabbed from x 80.
    const QPoint origin = screen->geometry().topLeft();
    const QPixmap shot = screen->grabWindow(0, area.x() - origin.x(), area.y() - origin.y(),
                                            area.width(), area.height());
    return shot.toImage();
}

bool Covers(const QImage& picture, const QRect& area, qreal ratio)
{
    // The grab must be at least the area's size in device pixels: a 400×300 frame at ratio 1.5
    // needs 600×450.
    return !picture.isNull() &&
           picture.width() >= qRound(area.width() * ratio) &&
           picture.height() >= qRound(area.height() * ratio);
}

}  // namespace

QImage CaptureWindow(QWidget& window)
{
    QScreen* screen = ScreenOf(window);
    const QRect frame = window.frameGeometry();
    const qreal ratio = window.devicePixelRatioF();
    QImage picture = GrabFromScreen(screen, frame);
    if (Covers(picture, frame, ratio)) return picture;
    // Fallback: renders only the widget's own content, without the frame and title bar.
    return window.grab().toImage();
}

QImage CaptureScreenRect(int left, int top, int width, int height)
{
    const QRect area(left, top, width, height);
    // The screen under the rectangle's centre; if no screen lies there, the primary screen.
    QScreen* screen = QGuiApplication::screenAt(area.center());
    return GrabFromScreen(screen ? screen : QGuiApplication::primaryScreen(), area);
}

void CopyToClipboard(const QImage& picture)
{
    QGuiApplication::clipboard()->setImage(picture, QClipboard::Clipboard);
}

std::vector<unsigned char> EncodeScreenshot(const QImage& picture)
{
    // RGB888 uses 3 bytes per pixel, but each scan line may be padded, so rows are copied one at a
    // time: a width of 101 gives 303 bytes per row in a 304-byte line.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const auto row_bytes = static_cast<std::size_t>(rgb.width()) * 3;
    std::vector<unsigned char> packed(row_bytes * static_cast<std::size_t>(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y)
        std::copy_n(rgb.constScanLine(y), row_bytes, packed.begin() + static_cast<std::ptrdiff_t>(row_bytes * y));
    return EncodeJpeg(packed, rgb.width(), rgb.height());
}

std::optional<QString> AskScreenshotPath(QWidget* parent, const QString& proposed)
{
    QFileDialog dialog(parent, QStringLiteral("Save Korvex² Screenshot"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("JPG (*.jpg)"));
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    dialog.selectFile(proposed);
    // A cancelled dialog, or one with no selected file, means no path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> SaveScreenshot(QWidget* parent, const QImage& picture, const SavePathChooser& choose)
{
    try {
        // Encoded before the dialog is shown, so an encoding failure shows its box before any path
        // is asked for.
        const std::vector<unsigned char> jpeg = EncodeScreenshot(picture);
        const QTime now = QTime::currentTime();
        const QString proposed =
            QString::fromStdString(ProposedShotName(now.hour(), now.minute(), now.second()));
        const std::optional<QString> chosen = choose(parent, proposed);
        // A cancel or an empty choice writes nothing and shows no box.
        if (!chosen || chosen->isEmpty()) return std::nullopt;
        const QString path = QString::fromStdString(WithJpgExtension(chosen->toStdString()));
        // Errors thrown here end in the catch below.
        platform::WriteFileAtomically(path.toStdString(), jpeg);
        return path;
    } catch (const std::exception& error) {
        ShowError(parent, error.what());
        return std::nullopt;
    }
}

}  // namespace korvex::share
