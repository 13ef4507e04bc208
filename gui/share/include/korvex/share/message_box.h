// The application's short message boxes.
#pragma once

#include <QMessageBox>
#include <QString>
#include <string_view>

class QWidget;

namespace korvex::share {

// Message texts keep their carriage returns; Qt breaks lines only at '\n'.
QString ForDisplay(std::string_view text);

// Widens `box` to the room its title needs in the title bar (once; later calls do
// nothing).
void MakeRoomForTitle(QMessageBox& box);

// A modal box with the given icon and a single button, titled like the window
// it belongs to.
void ShowMessage(QWidget* parent, QMessageBox::Icon icon, std::string_view text,
                 QMessageBox::StandardButton button);

// The error box for a failed command.
void ShowError(QWidget* parent, std::string_view text);

}  // namespace korvex::share
