/*
 * Builds the fixed-size About dialog from an AboutTexts, placing every widget at an absolute
 * position. The upper area holds the scaled icon at the top left, with the bold title and version
 * to its right. Below come the notice link to the siv site, a sunken rule, the OK button and the
 * product's web link. The constructor sets the title, the size and the tool-window types before
 * building the two areas. It then centres the box over its parent, if there is one.
 */
#include "korvex/share/about_box.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "korvex/share/title_bar.h"
#include "korvex/share/url_label.h"

namespace korvex::share {
namespace {

constexpr int kClientWidth = 247;
constexpr int kClientHeight = 125;
constexpr int kMargin = 8;     // to the box's edges
constexpr int kIconSize = 72;
// 8 + 72 + 4 = 84: the link row starts four pixels below the icon.
constexpr int kLinkTop = kMargin + kIconSize + 4;

QLabel* BoldCentred(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    // Plain text, so a title containing markup is shown literally.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

std::string AboutSivNotice(const std::string& title)
{
    // For the title "X" the notice reads "X uses portions of SIV".
    return title + " uses portions of SIV";
}

AboutBox::AboutBox(const AboutTexts& texts, QWidget* parent)
    : QDialog(parent, kToolWindowFlags)
{
    setWindowTitle(QStringLiteral("About ..."));
    setFixedSize(kClientWidth, kClientHeight);
    // Called before the first showing, so the type keeper is in place when the box is mapped.
    DeclareToolWindow(*this);
    buildUpperArea(texts);
    buildBottom(texts);
    // Puts the two centres together: with the parent's frame centred at (400, 300) and
    // rect().center() at (123, 62) for 247×125, the box's top-left corner goes to (277, 238).
    if (parent) move(parent->frameGeometry().center() - rect().center());
}

void AboutBox::buildUpperArea(const AboutTexts& texts)
{
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("icon"));
    image->setGeometry(kMargin, kMargin, kIconSize, kIconSize);
    image->setAlignment(Qt::AlignCenter);
    // Scaled to fit 72×72 with its proportions kept: a 48×32 icon becomes 72×48 and is centred
    // vertically in the label.
    image->setPixmap(texts.icon.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    titleLabel = BoldCentred(texts.title, this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    // The label starts at x 95, right of the icon's edge at 80, and is 144 wide, ending at 239 =
    // 247 − 8.
    titleLabel->setGeometry(95, 22, 144, 16);
    versionLabel = BoldCentred(texts.version, this);
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    versionLabel->setGeometry(95, 44, 144, 16);
}

void AboutBox::buildBottom(const AboutTexts& texts)
{
    const QString notice = QString::fromStdString(AboutSivNotice(texts.title.toStdString()));
    sivLink = new UrlLabel(notice, texts.siv_url, false, this);
    sivLink->setObjectName(QStringLiteral("sivLink"));
    sivLink->setAlignment(Qt::AlignCenter);
    // y 84, width 247 − 16 = 231.
    sivLink->setGeometry(kMargin, kLinkTop, kClientWidth - 2 * kMargin, 14);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    // At y 84 + 16 = 100, across the full width.
    rule->setGeometry(0, kLinkTop + 16, kClientWidth, 2);

    // 84 + 19 = 103; the 20-pixel row ends at 123, inside the height of 125.
    const int bottom_row = kLinkTop + 19;
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(4, bottom_row, 60, 20);
    // The default button is pressed by Enter anywhere in the dialog.
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    webLink = new UrlLabel(texts.web_host, QStringLiteral("http://") + texts.web_host, true, this);
    webLink->setObjectName(QStringLiteral("webLink"));
    webLink->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // From x 70 to 247 − 8 = 239, right-aligned, so the address ends at the right margin.
    webLink->setGeometry(70, bottom_row, kClientWidth - 70 - kMargin, 20);
}

}  // namespace korvex::share
