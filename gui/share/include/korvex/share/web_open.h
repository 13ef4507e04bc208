// Opening web pages in the default browser.
#pragma once

#include <string_view>

class QWidget;

namespace korvex::share {

inline constexpr std::string_view kCannotOpenWebPage = "\r Cannot open Web page  ";

// Asks the desktop to open `url`; on failure shows the "Cannot open Web page" box.
// Returns whether the desktop accepted the address.
bool OpenWebPage(QWidget* parent, std::string_view url);

}  // namespace korvex::share
