// The About box.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <string>

class QLabel;
class QPushButton;

namespace korvex::share {

struct AboutTexts {
    QString title;       // application title
    QString version;     // the main window's version text at the moment of opening
    QString web_host;    // the product's web address, without scheme
    QString siv_url;     // the SIV maker's site
    QPixmap icon;
};

std::string AboutSivNotice(const std::string& title);

class TAbout : public QDialog {
    Q_OBJECT
public:
    TAbout(const AboutTexts& texts, QWidget* parent);

    QLabel* Label1 = nullptr;        // application title
    QLabel* Label3 = nullptr;        // version text
    QLabel* acURLLabel1 = nullptr;   // web address
    QLabel* acURLLabel2 = nullptr;   // SIV notice
    QPushButton* ok = nullptr;

private:
    void buildUpperArea(const AboutTexts& texts);
    void buildBottom(const AboutTexts& texts);
};

}  // namespace korvex::share
