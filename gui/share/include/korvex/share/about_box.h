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
    QString version;     // the product's version, "v1.55"
    QString web_host;    // the product's web address, without scheme
    QString siv_url;     // the SIV maker's site
    QPixmap icon;
};

std::string AboutSivNotice(const std::string& title);

class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(const AboutTexts& texts, QWidget* parent);

private:
    QLabel* titleLabel = nullptr;
    QLabel* versionLabel = nullptr;
    QLabel* webLink = nullptr;  // the product's web address
    QLabel* sivLink = nullptr;  // the notice linking to the probe tool's maker
    QPushButton* okButton = nullptr;

    void buildUpperArea(const AboutTexts& texts);
    void buildBottom(const AboutTexts& texts);
};

}  // namespace korvex::share
