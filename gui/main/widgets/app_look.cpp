#include "korvex/window/app_look.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>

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
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, size, size);
    fill.setColorAt(0, QColor(0xB9, 0xFF, 0xB9));
    fill.setColorAt(1, QColor(0x00, 0x97, 0x00));
    painter.setBrush(fill);
    painter.setPen(QPen(QColor(0x00, 0x60, 0x00), size / 25.0));
    painter.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
    QFont glyph(QStringLiteral("DejaVu Serif"));
    glyph.setBold(true);
    glyph.setPixelSize(size * 2 / 3);
    painter.setFont(glyph);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, size * 0.85, size), Qt::AlignCenter, QString(QChar(0x03C0)));
    glyph.setPixelSize(size / 3);
    painter.setFont(glyph);
    painter.drawText(QRectF(size * 0.6, size * 0.08, size * 0.35, size * 0.4), Qt::AlignCenter,
                     QString(QChar(0x00B2)));
    return icon;
}

}  // namespace korvex::window
