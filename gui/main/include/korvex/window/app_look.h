// The designed sizes, font and icon of the application (pixels at 96 dots per
// inch; Qt scales them by the device-pixel ratio).
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace korvex::window {

inline constexpr int kWindowWidth = 395;   // outer size, frame and title bar included
inline constexpr int kWindowHeight = 440;
inline constexpr int kHeaderHeight = 48;
inline constexpr int kRunPanelHeight = 50;
inline constexpr int kScoreStripHeight = 13;
inline constexpr int kProgressStripHeight = 21;
inline constexpr int kFontPixels = 11;
// Ends the header's lines 2 pixels short of the outer edge, inside a window frame.
inline constexpr int kHeaderValueWidth = 329;
inline constexpr int kScoreLabelWidth = 216;
// The most a window manager's title bar and top frame take above the client area.
inline constexpr int kTitleBarAllowance = 32;

inline constexpr const char* kTahomaFile = "/usr/share/wine/fonts/tahoma.ttf";
inline constexpr const char* kTahomaBoldFile = "/usr/share/wine/fonts/tahomabd.ttf";

inline constexpr const char* kProgressStyle =
    "QProgressBar { border: 1px solid #8c8c8c; background: #ffffff; }"
    "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
    " stop:0 #B9FFB9, stop:1 #009700); }";

// Registers Tahoma from `font_file`, and its bold face from `bold_file`, when they
// exist, and makes Tahoma (or the default sans-serif face) the application font at
// 11 pixels. Returns the family in use.
QString InstallApplicationFont(const QString& font_file = QString::fromLatin1(kTahomaFile),
                               const QString& bold_file = QString::fromLatin1(kTahomaBoldFile));

// The application's icon at the given size: the same drawing as the icon that the
// desktop menus show (dist/icons/korvex2.svg, built into the program).
QPixmap ApplicationIcon(int size = 75);
// The icon at the sizes of title bars, task bars and switchers.
QIcon ApplicationWindowIcon();

}  // namespace korvex::window
