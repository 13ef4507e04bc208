// Title bars as the windows are designed: the main window with minimize and
// close, the tool windows (About, batch) with a close box only. None can be
// maximized; each has a fixed size, so none can be resized either.
#pragma once

#include <Qt>
#include <string_view>
#include <vector>

class QWidget;

namespace korvex::share {

inline constexpr Qt::WindowFlags kMainWindowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                    Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                                    Qt::WindowCloseButtonHint;
inline constexpr Qt::WindowFlags kToolWindowFlags =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The window types a tool window declares under the named window manager, most
// wanted first; empty where the types Qt writes for kToolWindowFlags do.
//
// Openbox draws its minimize button on every utility and dialog window, whatever
// the Motif hints say, and then a (disabled) maximize button beside it. It leaves
// both off a toolbar window only, which it otherwise treats like a utility window.
std::vector<std::string_view> ToolWindowTypes(std::string_view window_manager);

// Writes ToolWindowTypes for the running window manager on `window` each time
// it is about to be shown: Qt may make the native window anew for a later
// showing, with its own types. Does nothing off X11 or where the list is empty.
void DeclareToolWindow(QWidget& window);

// Writes ToolWindowTypes on `window` once, now: for a window that is about to be
// mapped (from its show event), such as a message box.
void WriteToolWindowTypes(QWidget& window);

}  // namespace korvex::share
