#include "korvex/share/about_box.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "korvex/share/url_label.h"

namespace korvex::share {
namespace {

constexpr int kClientWidth = 247;
constexpr int kClientHeight = 117;

QLabel* BoldCentred(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

std::string AboutSivNotice(const std::string& title)
{
    return title + " uses portions of SIV";
}

TAbout::TAbout(const AboutTexts& texts, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("About ..."));
    setFixedSize(kClientWidth, kClientHeight);
    buildUpperArea(texts);
    buildBottom(texts);
    if (parent) move(parent->frameGeometry().center() - rect().center());
}

void TAbout::buildUpperArea(const AboutTexts& texts)
{
    auto* image = new QLabel(this);
    image->setGeometry(8, 6, 75, 75);
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(texts.icon.scaled(75, 75, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    Label1 = BoldCentred(texts.title, this);
    Label1->setGeometry(95, 22, 144, 16);
    Label3 = BoldCentred(texts.version, this);
    Label3->setGeometry(95, 44, 144, 16);
}

void TAbout::buildBottom(const AboutTexts& texts)
{
    const QString notice = QString::fromStdString(AboutSivNotice(texts.title.toStdString()));
    acURLLabel2 = new UrlLabel(notice, texts.siv_url, false, this);
    acURLLabel2->setAlignment(Qt::AlignCenter);
    acURLLabel2->setGeometry(0, 78, kClientWidth, 14);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(0, 92, kClientWidth, 2);

    ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(4, 95, 60, 20);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    acURLLabel1 = new UrlLabel(texts.web_host, QStringLiteral("http://") + texts.web_host, true, this);
    acURLLabel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    acURLLabel1->setGeometry(70, 95, kClientWidth - 74, 20);
}

}  // namespace korvex::share
