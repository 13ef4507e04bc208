#include "korvex/share/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace korvex::share {
namespace {

// Room for the window manager's icon and buttons beside the title.
constexpr int kTitleBarButtonsWidth = 120;
constexpr const char* kTitleRoomProperty = "korvexTitleRoom";

}  // namespace

QString ForDisplay(std::string_view text)
{
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

void MakeRoomForTitle(QMessageBox& box)
{
    // A message box is as wide as its text, which can be narrower than its title;
    // the window manager would then cut the title short.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid || box.property(kTitleRoomProperty).toBool()) return;
    box.setProperty(kTitleRoomProperty, true);
    QFont title_font = QApplication::font();
    title_font.setBold(true);
    const int title_width = QFontMetrics(title_font).horizontalAdvance(box.windowTitle());
    grid->addItem(new QSpacerItem(title_width + kTitleBarButtonsWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

void ShowMessage(QWidget* parent, QMessageBox::Icon icon, std::string_view text,
                 QMessageBox::StandardButton button)
{
    const QString title = parent ? parent->window()->windowTitle() : QApplication::applicationDisplayName();
    QMessageBox box(icon, title, ForDisplay(text), button, parent);
    MakeRoomForTitle(box);
    box.exec();
}

void ShowError(QWidget* parent, std::string_view text)
{
    ShowMessage(parent, QMessageBox::Critical, text, QMessageBox::Ok);
}

}  // namespace korvex::share
