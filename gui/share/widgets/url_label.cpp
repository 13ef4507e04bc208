#include "korvex/share/url_label.h"

#include <QFontMetricsF>
#include <QMouseEvent>

#include "korvex/share/web_open.h"

namespace korvex::share {
namespace {

// The bold form of `plain` for `text`, its letters drawn closer where the bold face
// is wider, so that the text keeps its plain width: Tahoma Bold is about a sixth
// wider than Tahoma, and a link would otherwise outgrow its fixed place on hover.
QFont BoldInPlainWidth(const QFont& plain, const QString& text)
{
    QFont bold = plain;
    bold.setBold(true);
    const int letters = static_cast<int>(text.size());
    const qreal extra = QFontMetricsF(bold).horizontalAdvance(text) - QFontMetricsF(plain).horizontalAdvance(text);
    if (letters > 0 && extra > 0) bold.setLetterSpacing(QFont::AbsoluteSpacing, -extra / letters);
    return bold;
}

}  // namespace

UrlLabel::UrlLabel(const QString& caption, QString url, bool bold_on_hover, QWidget* parent)
    : QLabel(caption, parent), url_(std::move(url)), bold_on_hover_(bold_on_hover)
{
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    setLook(Look::Normal);
}

void UrlLabel::setLook(Look look)
{
    QFont f = font();
    f.setUnderline(true);
    f.setBold(false);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    if (bold_on_hover_ && look != Look::Normal) f = BoldInPlainWidth(f, text());
    setFont(f);
    QPalette p = palette();
    const QColor colour = look == Look::Normal ? QColor(0x00, 0x00, 0x80)
                        : look == Look::Hover  ? QColor(0x00, 0x00, 0xFF)
                                               : QColor(0xFF, 0x00, 0x00);
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

void UrlLabel::enterEvent(QEnterEvent* event)
{
    setLook(Look::Hover);
    QLabel::enterEvent(event);
}

void UrlLabel::leaveEvent(QEvent* event)
{
    setLook(Look::Normal);
    QLabel::leaveEvent(event);
}

void UrlLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) setLook(Look::Pressed);
    QLabel::mousePressEvent(event);
}

void UrlLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QLabel::mouseReleaseEvent(event);
    const bool inside = rect().contains(event->position().toPoint());
    setLook(inside ? Look::Hover : Look::Normal);
    if (inside) OpenWebPage(window(), url_.toStdString());
}

}  // namespace korvex::share
