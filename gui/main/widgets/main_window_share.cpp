// Screenshots, web links and the About box of the main window.
#include <QAction>
#include <QLabel>
#include <QStatusBar>

#include "korvex/share/about_box.h"
#include "korvex/share/message_box.h"
#include "korvex/share/web_links.h"
#include "korvex/share/web_open.h"
#include "korvex/window/app_look.h"
#include "korvex/window/main_window.h"
#include "korvex/window/window_texts.h"

namespace korvex::window {

bool TMain::hasScoreLine()
{
    repaint();
    return !Label3->text().isEmpty();
}

void TMain::ScreentoClipboard1Click()
{
    if (!hasScoreLine()) {
        share::ShowMessage(this, QMessageBox::Information, share::kNothingToSave, QMessageBox::Cancel);
        return;
    }
    const QImage picture = share::CaptureWindow(*this);
    if (picture.isNull()) return share::ShowError(this, "\r  Cannot capture the window  ");
    share::CopyToClipboard(picture);
}

void TMain::File2Click()
{
    if (!hasScoreLine()) {
        share::ShowMessage(this, QMessageBox::Information, share::kNothingToSave, QMessageBox::Ok);
        return;
    }
    const QImage picture = share::CaptureWindow(*this);
    if (picture.isNull()) return share::ShowError(this, "\r  Cannot capture the window  ");
    share::SaveScreenshot(this, picture, choose_shot_path_);
}

void TMain::FAQ1Click()
{
    share::OpenWebPage(this, share::WebPageUrl(webHost(), share::kFaqPath));
}

void TMain::Feedback1Click()
{
    share::OpenWebPage(this, share::WebPageUrl(webHost(), share::kFeedbackPath));
}

void TMain::withonlineTandorresults1Click()
{
    if (const auto page = share::ComparisonPagePath(core->text().toStdString()))
        share::OpenWebPage(this, share::WebPageUrl(webHost(), *page));
}

void TMain::About1Click()
{
    const std::string siv = settings_.siv_site.empty() ? std::string(share::kDefaultSivSite) : settings_.siv_site;
    const share::AboutTexts texts{QString::fromUtf8(kApplicationTitle.data(), kApplicationTitle.size()),
                                  StatusPanel[0]->text(), QString::fromStdString(webHost()),
                                  QString::fromStdString(siv), ApplicationIcon()};
    share::TAbout about(texts, this);
    about.exec();
}

}  // namespace korvex::window
