#include "korvex/window/app_look.h"

#include "korvex/window/icon_svg.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QSvgRenderer>

namespace korvex::window {

namespace {

// The family the file holds, once registered; empty when it cannot be used.
QString RegisterFont(const QString& file)
{
    if (!QFile::exists(file)) return {};
    const int id = QFontDatabase::addApplicationFont(file);
    if (id < 0 || QFontDatabase::applicationFontFamilies(id).isEmpty()) return {};
    return QFontDatabase::applicationFontFamilies(id).constFirst();
}

}  // namespace

QString InstallApplicationFont(const QString& font_file, const QString& bold_file)
{
    const QString family = RegisterFont(font_file);
    // Without its bold face, bold texts would be drawn by thickening the regular one.
    if (!family.isEmpty()) RegisterFont(bold_file);
    QFont font = family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont(family);
    if (family.isEmpty()) font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kFontPixels);
    QApplication::setFont(font);
    return QFontInfo(font).family();
}

QPixmap ApplicationIcon(int size)
{
    QPixmap icon(size, size);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    QSvgRenderer renderer(QByteArray(kIconSvg.data(), static_cast<qsizetype>(kIconSvg.size())));
    renderer.render(&painter, QRectF(0, 0, size, size));
    return icon;
}

QIcon ApplicationWindowIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(ApplicationIcon(size));
    return icon;
}

}  // namespace korvex::window
