/*
 * On X11, sets _NET_WM_WINDOW_TYPE on tool windows, with a list chosen by the name of the running
 * window manager. That name is found through the root window's _NET_SUPPORTING_WM_CHECK window.
 * ToolWindowTypes gives a list only for Openbox; elsewhere nothing is written. DeclareToolWindow
 * attaches a TypeKeeper that writes the types on every showing, while WriteToolWindowTypes writes
 * them once. Both look up the connection and the atoms again on each call.
 */
#include "korvex/share/title_bar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include <xcb/xcb.h>

namespace korvex::share {
namespace {

// Frees what xcb hands back.
struct FreeDeleter {
    // xcb replies are allocated with malloc and must be released with free.
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name)
{
    // With only_if_exists 0 the server creates the atom if it does not exist yet; a failed request
    // gives XCB_ATOM_NONE.
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

XcbReply<xcb_get_property_reply_t> Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                            xcb_atom_t type)
{
    // Reads up to 256 32-bit units, 1024 bytes, from the start of the property, without deleting
    // it.
    return XcbReply<xcb_get_property_reply_t>(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 256), nullptr));
}

// The name the running window manager gives itself (_NET_SUPPORTING_WM_CHECK), or "".
std::string WindowManagerName(xcb_connection_t* connection, xcb_window_t root)
{
    const auto check = Property(connection, root, Atom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    // The check property must hold at least one 32-bit window id.
    if (!check || check->format != 32 || xcb_get_property_value_length(check.get()) < 4) return {};
    const xcb_window_t wm = *static_cast<const xcb_window_t*>(xcb_get_property_value(check.get()));
    const auto name = Property(connection, wm, Atom(connection, "_NET_WM_NAME"), Atom(connection, "UTF8_STRING"));
    // The name must be 8-bit UTF8_STRING data; it is taken with the exact length the reply gives,
    // with no terminator expected.
    if (!name || name->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(name.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
}

void WriteTypes(xcb_connection_t* connection, QWidget& window, const std::vector<xcb_atom_t>& types)
{
    // Replace mode overwrites the types Qt wrote: one 32-bit item per atom, in list order.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                        Atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(types.size()), types.data());
    // Flushed now so the request reaches the server before the window is mapped.
    xcb_flush(connection);
}

// Writes the window types on its window before each showing maps it (the show
// event comes before the map request).
class TypeKeeper final : public QObject {
public:
    TypeKeeper(xcb_connection_t* connection, std::vector<xcb_atom_t> types, QWidget& window)
        : QObject(&window), connection_(connection), types_(std::move(types)), window_(window)
    {
        window_.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Show comes before the map request, so the types are in place when the window manager
        // first sees the window; returning false lets the show go on.
        if (watched == &window_ && event->type() == QEvent::Show) Write();
        return false;
    }

private:
    void Write() { WriteTypes(connection_, window_, types_); }

    xcb_connection_t* connection_;
    std::vector<xcb_atom_t> types_;
    QWidget& window_;
};

}  // namespace

std::vector<std::string_view> ToolWindowTypes(std::string_view window_manager)
{
    // An exact match on the name; any other window manager, or none (""), gets an empty list.
    if (window_manager != "Openbox") return {};
    // Most wanted first: toolbar, which Openbox gives no minimize or maximize button, then
    // utility, then normal.
    return {"_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_NORMAL"};
}

namespace {

// The X connection and the atoms of ToolWindowTypes for the running window
// manager; no connection off X11 or where the types Qt writes will do.
std::pair<xcb_connection_t*, std::vector<xcb_atom_t>> ToolWindowAtoms()
{
    // There is no X11 interface before the application object exists or on another platform.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return {};
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    // A setup with no screens leaves no root window to ask.
    if (!screen.rem) return {};
    const auto types = ToolWindowTypes(WindowManagerName(connection, screen.data->root));
    if (types.empty()) return {};
    std::vector<xcb_atom_t> atoms;
    // A type that fails to intern goes into the list as XCB_ATOM_NONE.
    for (const auto type : types) atoms.push_back(Atom(connection, type));
    return {connection, std::move(atoms)};
}

}  // namespace

void DeclareToolWindow(QWidget& window)
{
    auto [connection, atoms] = ToolWindowAtoms();
    // The keeper is not held here; its parent, the window, owns it.
    if (connection) new TypeKeeper(connection, std::move(atoms), window);  // owned by the window
}

void WriteToolWindowTypes(QWidget& window)
{
    const auto [connection, atoms] = ToolWindowAtoms();
    if (connection) WriteTypes(connection, window, atoms);
}

}  // namespace korvex::share
