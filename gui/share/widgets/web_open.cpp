/*
 * Opens a web address with the desktop's handler, or tells the user by message box that it could
 * not.
 */
#include "korvex/share/web_open.h"

#include <QDesktopServices>
#include <QUrl>

#include "korvex/share/message_box.h"

namespace korvex::share {

bool OpenWebPage(QWidget* parent, std::string_view url)
{
    const QUrl address(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())),
                       QUrl::StrictMode);
    // Strict parsing rejects malformed addresses before any open is tried.
    if (address.isValid() && QDesktopServices::openUrl(address)) return true;
    ShowMessage(parent, QMessageBox::Information, kCannotOpenWebPage, QMessageBox::Ok);
    return false;
}

}  // namespace korvex::share
