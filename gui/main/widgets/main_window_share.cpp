// Screenshots, web links and the About box of the main window.
#include <QAction>
#include <QLabel>
#include <QStatusBar>

#include "korvex/report_text.h"
#include "korvex/share/about_box.h"
#include "korvex/share/message_box.h"
#include "korvex/share/qt_text.h"
#include "korvex/share/web_links.h"
#include "korvex/share/web_open.h"
#include "korvex/window/app_look.h"
#include "korvex/window/main_window.h"
#include "korvex/window/window_texts.h"

namespace korvex::window {

// repaint() paints the window at once, not at the next event loop pass, so a capture taken right
// after this check shows its current state.
bool MainWindow::hasScoreLine()
{
    repaint();
    return !controller_->Report().score.empty();
}

// The picture of this window; a null image once a box has said why there is none.
QImage MainWindow::photograph(QMessageBox::StandardButton nothing_button)
{
    // With no score there is nothing to picture: an Information box with the caller's single
    // button explains why, and the null image tells the caller not to show a second box.
    if (!hasScoreLine()) {
        share::ShowMessage(this, QMessageBox::Information, korvex::kNothingToSave, nothing_button);
        return {};
    }
    const QImage picture = share::CaptureWindow(*this);
    // A failed capture shows its own error box and still returns the null image, so callers need
    // only test isNull().
    if (picture.isNull()) share::ShowError(this, share::kCannotCaptureWindow);
    return picture;
}

void MainWindow::onShotToClipboard()
{
    // The clipboard command's nothing-to-save box offers Cancel; the file command's offers Ok.
    const QImage picture = photograph(QMessageBox::Cancel);
    if (!picture.isNull()) share::CopyToClipboard(picture);
}

void MainWindow::onShotToFile()
{
    const QImage picture = photograph(QMessageBox::Ok);
    // SaveScreenshot asks for the path through choose_shot_path_ and shows its own box if encoding
    // or writing fails.
    if (!picture.isNull()) share::SaveScreenshot(this, picture, choose_shot_path_);
}

void MainWindow::onFaq()
{
    share::OpenWebPage(this, share::WebPageUrl(webHost(), share::kFaqPath));
}

void MainWindow::onFeedback()
{
    share::OpenWebPage(this, share::WebPageUrl(webHost(), share::kFeedbackPath));
}

void MainWindow::onComparisons()
{
    // ComparisonPagePath may give no page; then nothing opens and no box is shown.
    if (const auto page = share::ComparisonPagePath(core_text_))
        share::OpenWebPage(this, share::WebPageUrl(webHost(), *page));
}

void MainWindow::onAbout()
{
    // The stored site passes through UsableSivSite before it reaches the box.
    const std::string siv = share::UsableSivSite(settings_.siv_site);
    const share::AboutTexts texts{Q(kApplicationTitle),
                                  Q(kVersionText), QString::fromStdString(webHost()),
                                  QString::fromStdString(siv), ApplicationIcon()};
    share::AboutBox about(texts, this);
    // Modal: returns once the box is closed.
    about.exec();
}

}  // namespace korvex::window
