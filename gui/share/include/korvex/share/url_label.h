// A hyperlink label: navy and underlined, blue on hover, red while pressed, with a
// hand cursor; a click opens its address in the default browser.
#pragma once

#include <QLabel>
#include <QString>

namespace korvex::share {

class UrlLabel : public QLabel {
    Q_OBJECT
public:
    UrlLabel(const QString& caption, QString url, bool bold_on_hover, QWidget* parent = nullptr);

    const QString& url() const { return url_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Look { Normal, Hover, Pressed };
    void setLook(Look look);

    QString url_;
    bool bold_on_hover_;
};

}  // namespace korvex::share
