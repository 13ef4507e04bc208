#include "korvex/share/message_box.h"

#include <QApplication>

namespace korvex::share {

QString ForDisplay(std::string_view text)
{
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

void ShowMessage(QWidget* parent, QMessageBox::Icon icon, std::string_view text,
                 QMessageBox::StandardButton button)
{
    const QString title = parent ? parent->window()->windowTitle() : QApplication::applicationDisplayName();
    QMessageBox box(icon, title, ForDisplay(text), button, parent);
    box.exec();
}

void ShowError(QWidget* parent, std::string_view text)
{
    ShowMessage(parent, QMessageBox::Critical, text, QMessageBox::Ok);
}

}  // namespace korvex::share
