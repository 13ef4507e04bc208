#include "korvex/window/app_look.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>

namespace korvex::window {

QString InstallApplicationFont(const QString& font_file)
{
    QString family;
    if (QFile::exists(font_file)) {
        const int id = QFontDatabase::addApplicationFont(font_file);
        if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
            family = QFontDatabase::applicationFontFamilies(id).constFirst();
    }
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
